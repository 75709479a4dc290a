/*
 * Pulls the screen resolution out of two sources: the "Xft.dpi" entry in X resource text, or a
 * screen's width in pixels and millimetres. Both results are clamped to the same range. XftDpi
 * returns 0 when no usable entry exists, so a caller can tell "not set" apart from a real value
 * and fall back to PhysicalDpi.
 */
#include "platform/wm/desktop_dpi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qsm::wm {
namespace {

// Lowest and highest resolution either function returns.
constexpr int kLeast = 96, kMost = 480;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

int XftDpi(std::string_view resources) {
    int found = 0;
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        // The last line may lack a newline; then it is taken whole and the loop ends.
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (Trim(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string value(Trim(line.substr(colon + 1)));
        char* stop = nullptr;
        // The whole trimmed value must parse: "96.5" gives 97, while "120dpi" is skipped because
        // stop lands on 'd'. Capping at 10000 before lround keeps the int cast in range.
        const double dpi = std::strtod(value.c_str(), &stop);
        if (value.empty() || stop == nullptr || *stop != '\0' || !std::isfinite(dpi) || dpi <= 0) continue;
        // The last line that sets it holds, as in the resource database.
        found = std::clamp(static_cast<int>(std::lround(std::min(dpi, 10000.0))), kLeast, kMost);
    }
    return found;
}

int PhysicalDpi(int pixels, int millimetres) {
    if (pixels <= 0 || millimetres <= 0) return kLeast;
    // Example: 2560 pixels over 340 mm gives about 191.2, which is 7.97 steps, rounded to 8,
    // giving 192.
    const double dpi = pixels * 25.4 / millimetres;
    const int steps = static_cast<int>(std::lround(dpi / 24.0));
    return std::clamp(steps * 24, kLeast, kMost);
}

}  // namespace qsm::wm
