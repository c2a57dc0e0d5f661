// SPDX-License-Identifier: BSD-2-Clause
#include "tools/ovidrax/options.h"

#include <algorithm>
#include <numeric>
#include <thread>

#include "formats/io/file_io.h"
#include "formats/pictures/picture_source.h"

// Turns command-line text into checked values in two stages. ParseArguments sorts the words into
// positionals and a map from option name to text. The Read functions then each look up one option,
// leave the caller's default alone when it is absent, and otherwise pass the text to a parser,
// reporting a refusal through error. ParseCount is the digit reader beneath the numeric parsers.
// ThreadCount and CheckAviOutputName settle what depends on the machine or the file system.
bool ParseCount(const std::string& text, std::uint64_t* value) {
  // Eighteen nines still fit in 64 bits, so the sum below cannot wrap.
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// Stops at the first bad word, leaving what came before it in parsed. An option given twice keeps
// its last value.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known,
                    const std::vector<std::string>& flags, ParsedArguments* parsed,
                    std::string* error) {
  auto has = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty word and a lone "-" pass as positionals, while "-x" and "--" are refused: there is
    // no end-of-options marker.
    if (a.size() < 3 || a.rfind("--", 0) != 0) {
      if (a.size() > 1 && a[0] == '-' && a != "-") {
        *error = "unknown option '" + a + "'";
        return false;
      }
      parsed->positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    // Only the first '=' splits, so a value may itself contain one.
    const std::size_t eq = a.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    // A flag never takes the next word as its value; that word stays an argument of its own.
    if (has(flags, name) && !inline_value) {
      parsed->values[name] = "";
    } else if (has(known, name) || (has(flags, name) && inline_value)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        // Takes the next word whatever it looks like, even one starting with "--", and moves the
        // loop past it.
        value = args[++i];
      }
      parsed->values[name] = value;
    } else {
      *error = "unknown option '" + name + "'";
      return false;
    }
  }
  return true;
}

// Splits at the first x, so a second one lands in the height text and fails as a non-digit. The
// outputs are written only on success.
bool ParseSize(const std::string& text, std::uint32_t* width, std::uint32_t* height) {
  const std::size_t x = text.find_first_of("xX");
  std::uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseCount(text.substr(0, x), &w) ||
      !ParseCount(text.substr(x + 1), &h) || w == 0 || h == 0 || w > 0x7fffffff ||
      h > 0x7fffffff)  // what a bitmap header can hold; the codec judges the size itself
    return false;
  *width = static_cast<std::uint32_t>(w);
  *height = static_cast<std::uint32_t>(h);
  return true;
}

namespace {

// The rates of the 1000/1001 television family, which people write in their short decimal form.
struct DecimalRate {
  std::uint64_t num, den;     // the decimal as a reduced fraction: 29.97 is 2997/100
  std::uint32_t rate, scale;  // the rate it stands for
};
// The decimals must be in lowest terms because ParseRate reduces before comparing: 23.976 is
// 23976/1000, and dividing by 8 gives 2997/125.
constexpr DecimalRate kTelevisionRates[] = {
    {2997, 125, 24000, 1001},  // 23.976
    {2997, 100, 30000, 1001},  // 29.97
    {2997, 50, 60000, 1001},   // 59.94
};

}  // namespace

// Two zeros have gcd 0, which the test below also keeps from being a divisor.
void ReduceFraction(std::uint64_t* num, std::uint64_t* den) {
  const std::uint64_t g = std::gcd(*num, *den);
  if (g > 1) {
    *num /= g;
    *den /= g;
  }
}

// Takes 25, 30000/1001, 30000:1001 or a decimal. A written fraction is not reduced: 50/2 stays
// 50/2.
bool ParseRate(const std::string& text, std::uint32_t* num, std::uint32_t* den) {
  std::uint64_t n = 0, d = 1;
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    // A decimal, exactly: 12.5 is 25/2. At most 9 significant digits after the point keep n
    // within 64 bits; no frame rate needs more.
    const std::string whole = text.substr(0, point);
    // Trailing zeros go before the length is checked, but one digit stays: 25.000 becomes 25.0.
    // With nothing after the point, as in "25.", ParseCount refuses the empty text.
    std::string fraction = text.substr(point + 1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    std::uint64_t w = 0, f = 0;
    if (!ParseCount(whole, &w) || w > 0xffffffffu || fraction.size() > 9 ||
        !ParseCount(fraction, &f))
      return false;
    // The power of ten follows the digit count, not the value of f, so 12.05 is 1205/100, then
    // 241/20.
    for (std::size_t i = 0; i < fraction.size(); ++i) d *= 10;
    n = w * d + f;
    ReduceFraction(&n, &d);
    // Only an exact match is replaced: 29.97 becomes 30000/1001, while 29.9 stays 299/10.
    for (const DecimalRate& r : kTelevisionRates) {
      if (n == r.num && d == r.den) {
        n = r.rate;
        d = r.scale;
      }
    }
  } else {
    const std::size_t slash = text.find_first_of("/:");
    // Without a separator slash is npos, so substr takes the whole text and d stays 1.
    if (!ParseCount(text.substr(0, slash), &n)) return false;
    if (slash != std::string::npos && !ParseCount(text.substr(slash + 1), &d)) return false;
  }
  if (n == 0 || d == 0 || n > 0xffffffffu || d > 0xffffffffu) return false;
  *num = static_cast<std::uint32_t>(n);
  *den = static_cast<std::uint32_t>(d);
  return true;
}

// "5" gives 5 to 5, "5-" runs to UINT64_MAX, and "-5" fails on its empty start. The outputs may
// already be changed when this returns false.
bool ParseRange(const std::string& text, std::uint64_t* first, std::uint64_t* last) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!ParseCount(text, first)) return false;
    *last = *first;
    return true;
  }
  if (!ParseCount(text.substr(0, dash), first)) return false;
  const std::string tail = text.substr(dash + 1);
  if (tail.empty()) {
    *last = UINT64_MAX;
    return true;
  }
  return ParseCount(tail, last) && *last >= *first;
}

// The value is stored before its range is checked, so after a false return it may hold the refused
// number.
bool ParseThreads(const std::string& text, std::uint64_t* value, std::string* error) {
  if (!ParseCount(text, value)) {
    *error = "bad --threads '" + text + "' (a count of threads)";
    return false;
  }
  if (*value == 0) {
    *error = "--threads 0 runs nothing: give 1 or more, or leave it out for all cores";
    return false;
  }
  if (*value > kMaxThreads) {
    *error = "--threads " + text + " is more than the limit of " + std::to_string(kMaxThreads);
    return false;
  }
  return true;
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The cap
// applies to the detected count as well.
int ThreadCount(std::uint64_t requested) {
  const std::uint64_t n =
      requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::uint64_t>(n, kMaxThreads));
}

std::string BadValueText(const std::string& name, const std::string& value) {
  for (const ValueOption& option : kValueOptions)
    if (name == option.name) return "bad " + name + " '" + value + "' (" + option.form + ")";
  return "bad " + name + " '" + value + "'";
}

namespace {

// The value of an option given, or null.
const std::string* GivenValue(const ParsedArguments& p, const char* name) {
  const auto found = p.values.find(name);
  // The pointer leads into p.values, so p must outlive its use.
  return found == p.values.end() ? nullptr : &found->second;
}

// true, or false with the option's error text.
bool AcceptedOrBadValue(bool good, const char* name, const std::string& value, std::string* error) {
  if (!good) *error = BadValueText(name, value);
  return good;
}

}  // namespace

bool ReadSizeOption(const ParsedArguments& p, std::uint32_t* width, std::uint32_t* height,
                    std::string* error) {
  const std::string* v = GivenValue(p, "--size");
  return v == nullptr || AcceptedOrBadValue(ParseSize(*v, width, height), "--size", *v, error);
}

bool ReadRateOption(const ParsedArguments& p, std::uint32_t* num, std::uint32_t* den,
                    std::string* error) {
  const std::string* v = GivenValue(p, "--rate");
  return v == nullptr || AcceptedOrBadValue(ParseRate(*v, num, den), "--rate", *v, error);
}

bool ReadFramesOption(const ParsedArguments& p, std::uint64_t* first, std::uint64_t* last,
                      std::string* error) {
  const std::string* v = GivenValue(p, "--frames");
  return v == nullptr || AcceptedOrBadValue(ParseRange(*v, first, last), "--frames", *v, error);
}

bool ReadMemoryOption(const ParsedArguments& p, std::uint64_t* mb, std::string* error) {
  const std::string* v = GivenValue(p, "--memory");
  // Parsed into a local, so a refused value leaves the caller's default in place.
  std::uint64_t value = 0;
  if (v == nullptr) return true;
  if (!AcceptedOrBadValue(ParseCount(*v, &value) && value != 0, "--memory", *v, error))
    return false;
  *mb = value;
  return true;
}

bool ReadSegmentLimitOption(const ParsedArguments& p, std::uint64_t* bytes, std::string* error) {
  const std::string* v = GivenValue(p, "--segment-limit");
  std::uint64_t value = 0;
  if (v == nullptr) return true;
  // Both ends are allowed: 65536 and 2147483648 pass, 65535 does not.
  if (!AcceptedOrBadValue(ParseCount(*v, &value) && value >= 65536 && value <= (1ull << 31),
                          "--segment-limit", *v, error))
    return false;
  *bytes = value;
  return true;
}

bool ReadThreadsOption(const ParsedArguments& p, std::uint64_t* value, std::string* error) {
  const std::string* v = GivenValue(p, "--threads");
  return v == nullptr || ParseThreads(*v, value, error);
}

// Setting bit 0x20 folds ASCII capitals to lower case, so "AVI" and "Avi" match too.
bool NamesAvi(const std::string& format) {
  return format.size() == 3 && (format[0] | 0x20) == 'a' && (format[1] | 0x20) == 'v' &&
         (format[2] | 0x20) == 'i';
}

bool CheckAviOutputName(const std::string& path, bool format_avi, std::string* error) {
  const PathKind kind = KindOfPath(path);
  // Tested first, so a folder is refused even with --format avi.
  if (kind == PathKind::kDirectory) {
    *error = FolderOutputError(path);
    return false;
  }
  // The .avi ending is demanded only of a regular file or a name not yet in use; standard output,
  // open descriptors and other existing kinds of path pass under any name.
  if (path == "-" || format_avi || (kind != PathKind::kMissing && kind != PathKind::kRegular) ||
      NamesOpenDescriptor(path) || Extension(path) == "avi")
    return true;
  *error = path + ": encode writes an AVI file: name it .avi, or give --format avi to write one " +
           "under this name";
  return false;
}
