#pragma once
// The game's scenes by build index, and the names that loads use. Every load replaces the open
// scene except the arena loads, which are added to the team-match scene.
#include <string_view>

namespace fl::scenes {

inline constexpr int StartUp = 0;    // loading screen and the ad and analytics manager
inline constexpr int Menu = 1;       // main menu
inline constexpr int Mission = 2;    // campaign mission
inline constexpr int TeamMatch = 3;  // team match; one arena scene is added to it
inline constexpr int ArenaPool = 4;
inline constexpr int ArenaUrban = 5;
inline constexpr int ArenaPark = 6;
inline constexpr int ArenaHanger = 7;
inline constexpr int ArenaSnow = 8;
inline constexpr int ScoreAttack = 9;  // the score-attack levels, reached from the menu

inline constexpr std::string_view MenuName = "MainMenu";
inline constexpr std::string_view MissionName = "FPs Talvorin out 1 prefab";
inline constexpr std::string_view ScoreAttackName = "ScoreAttack";

}  // namespace fl::scenes
