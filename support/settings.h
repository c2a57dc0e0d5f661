// SPDX-License-Identifier: BSD-2-Clause
// The codec's five switches and its thread count, and where they live. Values are read as
// integers (non-zero is on) and written as "1" or "0"; rgboutput is deleted rather than written as
// "0". threads is a count: 0 (absent) one thread per core, 1 the single-threaded path.
#pragma once

inline constexpr char kOvidraxIni[] = "ovidrax.ini";
inline constexpr char kPredictorIni[] = "predictor.ini";

struct Setting {
  const char* file;
  const char* section;
  const char* key;
};

inline constexpr Setting kCompressAsYuy2{kOvidraxIni, "general", "compress_as_yuy2"};
inline constexpr Setting kRgbOutput{kOvidraxIni, "debug", "rgboutput"};
inline constexpr Setting kLog{kOvidraxIni, "debug", "log"};
inline constexpr Setting kMotion{kPredictorIni, "debug", "motion"};
inline constexpr Setting kEnsure{kPredictorIni, "debug", "ensure"};
inline constexpr Setting kThreads{kOvidraxIni, "general", "threads"};

// The profile value as an integer, default_value when absent.
int ReadSetting(const Setting& setting, int default_value);
// Writes value ("1", "0"), or deletes the key when value is null.
void WriteSetting(const Setting& setting, const char* value);
