#pragma once
// The lens model of the cinematic camera: f-stops, lenses, film formats and screen sizes, and the
// unit conversions its settings are given in.
#include <string>
#include <vector>

namespace fl {

struct FStop {
  std::string name;
  float fstop = 0;
  // The nine stops from f1.4 to f22, built on first use.
  static const std::vector<FStop>& l();
};

struct Lens {
  std::string name;
  int length = 0;   // focal length, mm
  float vfov = 0;   // vertical field of view, degrees
  float offset = 0;
  // The horizontal field of view (degrees) of a vertical one at an aspect ratio.
  static float GetHorizontalFOV(float aspectRatio, float vertical);
};

struct ScreenSize {
  std::string name;
  int width = 0;
};

struct FilmFormat {
  std::string name;
  float filmWidth = 0;
  float filmHeight = 0;
  float aspectRatio = 0;
  std::vector<ScreenSize> screenSizes;
};

enum class Units { Millimeter = 0, Centimeter = 1, Meter = 2, Inch = 3, Foot = 4 };

struct UnitConverter {
  // val in `from` units, in `to` units; a unit to itself keeps the value.
  static float Convert(float val, Units from, Units to);
  // val cut (towards zero) to `decimalPlaces` places; 0 or fewer places gives the whole part.
  static float Truncate(float val, int decimalPlaces);
};

}  // namespace fl
