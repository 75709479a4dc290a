/*
 * Keeps the program's command line in one process-wide string. RunOwlMain fills it from argv
 * before calling the entry, GetProgramCommandLine hands out its text and SetProgramCommandLine
 * replaces it. The show command is always SW_SHOWNORMAL.
 */
#include "platform/framework/program.h"

#include <cstring>

#include "platform/wm/winuser.h"

namespace qsm {
namespace {

// The function-local static is built on first use, so the text is empty until RunOwlMain or the
// setter writes it.
std::string& CommandLine() {
    static std::string text;
    return text;
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const argv[]) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        // A null argument counts as empty, so it is written as "" and stays an argument of its
        // own.
        const char* arg = argv[i] ? argv[i] : "";
        if (i > 1) out.push_back(' ');
        // An argument with a blank or a quote in it is quoted, its quotes doubled.
        bool quote = *arg == '\0' || std::strpbrk(arg, " \t\"") != nullptr;
        if (quote) out.push_back('"');
        for (const char* c = arg; *c; ++c) {
            // Inside quotes each quote is doubled, so a"b is written as "a""b".
            if (*c == '"' && quote) out.push_back('"');
            out.push_back(*c);
        }
        if (quote) out.push_back('"');
    }
    return out;
}

int RunOwlMain(int argc, char* argv[], int (*entry)(int, char*[])) {
    CommandLine() = JoinCommandLine(argc, argv);
    return entry(argc, argv);
}

const char* GetProgramCommandLine() {
    return CommandLine().c_str();
}
void SetProgramCommandLine(const char* text) {
    CommandLine() = text ? text : "";
}
int GetProgramCmdShow() {
    return SW_SHOWNORMAL;
}

}  // namespace qsm
