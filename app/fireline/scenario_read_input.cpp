// Reading a scenario's input steps (scenario.h, INPUT).
#include "platform/input.h"
#include "scenario_read.h"

namespace fl::app::read {

// Turns one JSON input step into an InputAction. The single control key chooses a branch, which
// restricts the other keys, records the name, button or amount, and then derives the mode from
// what accompanies it. "frames" gives Hold where it is allowed; without it, buttons and keys
// become Press or Release, while axes and sticks become Set. Relative movements such as scrolling
// use Delta.
InputAction input(LoadContext& ctx, const Json& j) {
  requireObject(ctx, j, "an input such as {\"key\": \"space\", \"frames\": 3}");
  InputAction in;
  std::string control = oneOf(ctx, j,
                              {"key", "button", "mouseButton", "touchButton", "axis", "stick", "look", "mouseDelta",
                               "scroll", "mousePosition", "releaseAll"},
                              "input control");
  // Shared by the branches that hold a control, so the limits agree: 1 to 16777216 frames. Zero is
  // refused.
  auto framesOf = [&] { return static_cast<int>(integer(ctx, j, "frames", 1, 1 << 24)); };
  if (control == "key" || control == "button" || control == "mouseButton" || control == "touchButton") {
    // Listing all four controls is harmless, since oneOf has already refused a step with two of
    // them.
    onlyKeys(ctx, j, {"key", "button", "mouseButton", "touchButton", "frames", "release"});
    if (control == "key") {
      in.control = InputAction::Control::Key;
      in.name = string(ctx, j, "key");
      // The lookup is only a check; the action keeps the name, not the Key found for it.
      if (keyFromName(in.name) == Key::None) {
        LoadContext::Scope s(ctx, "key");
        ctx.failFound("a key name such as \"space\", \"a\", \"left shift\" or \"f1\"", need(ctx, j, "key"));
      }
    } else if (control == "button") {
      in.control = InputAction::Control::Button;
      in.name = string(ctx, j, "button");
    } else if (control == "touchButton") {
      in.control = InputAction::Control::TouchButton;
      in.name = string(ctx, j, "touchButton");
    } else {
      in.control = InputAction::Control::MouseButton;
      // Mouse buttons are given by number, 0 to 2, rather than by name.
      in.mouseButton = static_cast<int>(integer(ctx, j, "mouseButton", 0, 2));
    }
    // "release": false counts as absent, so it may stand beside "frames" and the step is then a
    // Hold.
    bool release = find(j, "release") && boolean(ctx, j, "release");
    if (find(j, "frames")) {
      if (release) {
        LoadContext::Scope s(ctx, "release");
        ctx.fail("either \"frames\" (hold) or \"release\", not both");
      }
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = release ? InputAction::Mode::Release : InputAction::Mode::Press;
    }
  } else if (control == "axis") {
    onlyKeys(ctx, j, {"axis", "value", "delta", "frames"});
    in.control = InputAction::Control::Axis;
    in.name = string(ctx, j, "axis");
    // A second oneOf makes "value" and "delta" exclusive and requires one of them. The result is
    // also the key to read the amount from.
    std::string how = oneOf(ctx, j, {"value", "delta"}, "axis change");
    // The range is checked as a double before narrowing, so the float stays finite.
    in.value = static_cast<float>(number(ctx, j, how, -1e6, 1e6));
    if (how == "delta") {
      in.mode = InputAction::Mode::Delta;
      if (find(j, "frames")) {
        LoadContext::Scope s(ctx, "frames");
        ctx.fail("no \"frames\" with a delta (a delta counts for one frame)");
      }
    } else if (find(j, "frames")) {
      // With "frames" the value is held for that many frames; without it the mode is Set.
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = InputAction::Mode::Set;
    }
  } else if (control == "stick") {
    onlyKeys(ctx, j, {"stick", "value", "frames"});
    in.control = InputAction::Control::Stick;
    in.name = string(ctx, j, "stick");
    if (!find(j, "value")) ctx.fail("the stick's \"value\" [x, y]");
    // pair limits each part to -1e6..1e6, not to -1..1.
    in.vec = pair(ctx, j, "value");
    if (find(j, "frames")) {
      in.mode = InputAction::Mode::Hold;
      in.frames = framesOf();
    } else {
      in.mode = InputAction::Mode::Set;
    }
  } else if (control == "look" || control == "mouseDelta" || control == "mousePosition") {
    onlyKeys(ctx, j, {"look", "mouseDelta", "mousePosition"});
    in.control = control == "look" ? InputAction::Control::Look
                 : control == "mouseDelta" ? InputAction::Control::MouseDelta
                                           : InputAction::Control::MousePosition;
    in.vec = pair(ctx, j, control);
    // A position is absolute, so it is Set; look and mouse movement are relative, so they are
    // Delta.
    in.mode = control == "mousePosition" ? InputAction::Mode::Set : InputAction::Mode::Delta;
  } else if (control == "scroll") {
    onlyKeys(ctx, j, {"scroll"});
    in.control = InputAction::Control::Scroll;
    in.mode = InputAction::Mode::Delta;
    in.value = static_cast<float>(number(ctx, j, "scroll", -1e6, 1e6));
  } else {
    onlyKeys(ctx, j, {"releaseAll"});
    in.control = InputAction::Control::ReleaseAll;
    // Only true has a meaning here, so false is an error rather than a step that does nothing.
    if (!boolean(ctx, j, "releaseAll")) {
      LoadContext::Scope s(ctx, "releaseAll");
      ctx.fail("true");
    }
  }
  return in;
}

}  // namespace fl::app::read
