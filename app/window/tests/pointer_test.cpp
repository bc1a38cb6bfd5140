// Which ImGui window has the pointer: the game's interface only where no other window (a panel,
// or a drop-down list it opened) is under the pointer. Driven with ImGui alone, no display.
#include <gtest/gtest.h>
#include <imgui.h>

#include "panels.h"

namespace fl::window {
namespace {

struct Pointer : ::testing::Test {
  ImVec2 comboMin, comboMax;
  bool listOpen = false;

  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(960, 540);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the pointer at p: the interface over the whole screen, and a small panel in
  // the top-right corner whose drop-down list hangs below it. Returns what the rule said.
  bool frame(ImVec2 p, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = p;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    bool taken = pointerOverAnotherWindow();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin(kInterfaceWindow, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(700, 10));
    ImGui::SetNextWindowSize(ImVec2(220, 60));
    ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoSavedSettings);
    listOpen = ImGui::BeginCombo("##mood", "Calm");
    comboMin = ImGui::GetItemRectMin();
    comboMax = ImGui::GetItemRectMax();
    if (listOpen) {
      for (const char* n : {"Calm", "Alert", "Angry", "Asleep", "Away"}) ImGui::Selectable(n);
      ImGui::EndCombo();
    }
    ImGui::End();
    ImGui::Render();
    return taken;
  }
};

TEST_F(Pointer, PanelsAndTheirDropDownListsTakeThePointerFromTheGame) {
  frame(ImVec2(100, 300));
  EXPECT_FALSE(frame(ImVec2(100, 300))) << "over the interface alone";
  EXPECT_TRUE(frame(ImVec2(800, 30))) << "over the panel";

  // Open the list, then point into it below the panel, over the game's interface.
  ImVec2 combo((comboMin.x + comboMax.x) / 2, (comboMin.y + comboMax.y) / 2);
  frame(combo);
  frame(combo, true);
  frame(combo, false);
  frame(combo);
  ASSERT_TRUE(listOpen);
  ImVec2 inList(combo.x, 10 + 60 + 30);  // under the panel's bottom edge
  frame(inList);
  EXPECT_TRUE(listOpen);
  EXPECT_TRUE(frame(inList)) << "a pick in the drop-down list would also press the game under it";
  EXPECT_FALSE(frame(ImVec2(100, 300))) << "away from the list the game has the pointer again";
}

}  // namespace
}  // namespace fl::window
