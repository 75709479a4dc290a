#include "render/bundled_fonts.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"

namespace qsm {
namespace {

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string& Fallback() {
    static std::string folder;
    return folder;
}

// The Fonts folder beside the file of this module: the program, or the shared library (a plug-in) that was
// loaded into another program. Links to the file are followed to where it lies.
std::string OwnFontsDir() {
    char file[PATH_MAX];
    const HMODULE self = ModuleOfAddress(reinterpret_cast<const void*>(&OwnFontsDir));
    if (self == nullptr || GetModuleFileNameA(self, file, sizeof file) == 0) return {};
    char* real = realpath(file, nullptr);
    std::string path = real != nullptr ? real : file;
    std::free(real);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash) + "/Fonts";
}

}  // namespace

std::vector<std::string> BundledFontFiles() {
    std::string dirs[3];
    if (const char* env = std::getenv("QSM_FONTS_DIR")) dirs[0] = env;
    dirs[1] = OwnFontsDir();
    dirs[2] = Fallback();
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
        if (dir.empty() || !IsFile(dir + "/qsm2stda.ttf")) continue;
        for (const char* file : {"/qsm2stda.ttf", "/qsm2std.ttf"}) {
            std::string path = dir + file;
            if (IsFile(path)) files.push_back(path);
        }
        break;
    }
    return files;
}

void RegisterBundledFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const std::string& path : BundledFontFiles())
            AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr);
    });
}

void SetBundledFontsFallback(std::string folder) {
    Fallback() = std::move(folder);
}

}  // namespace qsm
