/*
 * Turns command-line text into checked values. ParseArguments sorts the words into positionals and
 * a map from option name to text, without judging the values. The other parsers each read one such
 * value, and all of them go through ParseCount, where digits become a number. Bad input makes a
 * parser return false, and its outputs are then not to be used, since some are written before the
 * last check.
 */
#include "tools/ovidrax/options.h"

#include <algorithm>
#include <thread>

bool ParseCount(const std::string& text, std::uint64_t* value) {
  // Eighteen digits stay below 10^18, so the sum cannot overflow 64 bits; longer text is refused
  // even when it only has leading zeros.
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known,
                    const std::vector<std::string>& flags, ParsedArguments* parsed,
                    std::string* error) {
  auto has = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Too short for a long option, or not starting with two dashes: "-" alone counts as a
    // positional, while "-x" and "--" are refused.
    if (a.size() < 3 || a.rfind("--", 0) != 0) {
      if (a.size() > 1 && a[0] == '-' && a != "-") {
        *error = "unknown option '" + a + "'";
        return false;
      }
      parsed->positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    // The first equals sign splits, so "--name=a=b" gives the value "a=b".
    const std::size_t eq = a.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    // A flag never takes the next argument as its value; text reaches it only through the inline
    // form.
    if (has(flags, name) && !inline_value) {
      parsed->values[name] = "";
    } else if (has(known, name) || (has(flags, name) && inline_value)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        // Taken as it stands, even when it begins with dashes; the increment keeps the loop from
        // reading it again as an argument.
        value = args[++i];
      }
      // An option given twice keeps its last value.
      parsed->values[name] = value;
    } else {
      *error = "unknown option '" + name + "'";
      return false;
    }
  }
  return true;
}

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

bool ParseRate(const std::string& text, std::uint32_t* num, std::uint32_t* den) {
  const std::size_t slash = text.find_first_of("/:");
  std::uint64_t n = 0, d = 1;
  // Without a separator the whole text is the numerator and the denominator stays 1: "25" gives
  // 25/1, "30000/1001" gives both parts.
  if (!ParseCount(text.substr(0, slash), &n)) return false;
  if (slash != std::string::npos && !ParseCount(text.substr(slash + 1), &d)) return false;
  if (n == 0 || d == 0 || n > 0xffffffffu || d > 0xffffffffu) return false;
  *num = static_cast<std::uint32_t>(n);
  *den = static_cast<std::uint32_t>(d);
  return true;
}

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
  // "5-3" fails here, after both outputs have been written.
  return ParseCount(tail, last) && *last >= *first;
}

bool ParseThreads(const std::string& text, std::uint64_t* value, std::string* error) {
  if (!ParseCount(text, value)) {
    *error = "bad --threads '" + text + "' (a count of threads)";
    return false;
  }
  if (*value == 0) {
    *error = "--threads 0 runs nothing: give 1 or more, or leave it out for all cores";
    return false;
  }
  return true;
}

int ThreadCount(std::uint64_t requested) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The cap of
  // 256 also keeps the cast to int in range.
  const std::uint64_t n =
      requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::uint64_t>(n, 256));
}
