// The music fonts that ship with the program, registered as private fonts of the process.
#pragma once

#include <string>
#include <vector>

namespace qsm {

// The bundled font files that RegisterBundledFonts adds, found in the first of its folders that has them.
std::vector<std::string> BundledFontFiles();

// Adds the bundled music fonts once per process. They are looked up in $QSM_FONTS_DIR, then in the Fonts
// folder beside the file that holds this code (the program, or the plug-in's library, wherever it was loaded
// from), then in the folder set with SetBundledFontsFallback. Safe to call often.
void RegisterBundledFonts();

// The folder looked in last; programs of the build that are not installed (tests, benchmarks) name the
// fonts of the sources with it before they draw.
void SetBundledFontsFallback(std::string folder);

}  // namespace qsm
