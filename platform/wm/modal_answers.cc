/*
 * Reads two environment variables and, when either is set, installs a hook that runs for each
 * modal window. With a log path set, the hook appends one line per modal: the modal's caption, a
 * tab, then the text of its dialog item with ID 0xFFFF. With an ID list set, it answers modals in
 * order, posting each ID as a button click. The hook captures one shared Answers record, so the
 * position in the ID list carries over from one modal to the next. Once the list runs out, later
 * modals are only logged.
 */
#include "platform/wm/modal_answers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/wm/backend.h"
#include "platform/wm/winuser.h"

namespace qsm::wm {

namespace {

// State shared by every call of the hook: the IDs to click in order, the index of the next unused
// one, and the log path, where empty means no logging.
struct Answers {
    std::vector<int> ids;
    size_t next = 0;
    std::string log;
};

// Splits a comma-separated list into integers, ignoring spaces. Empty items are skipped, so " 3,,7
// " gives {3, 7}, and atoi turns a non-numeric item into 0.
std::vector<int> ParseIds(const char* text) {
    std::vector<int> ids;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty()) ids.push_back(std::atoi(item.c_str()));
            item.clear();
            if (*p == '\0') break;
        } else if (*p != ' ') {
            item.push_back(*p);
        }
    }
    return ids;
}

// The whole text, however long.
std::string WindowText(HWND h) {
    if (h == nullptr) return "";
    // Sized from the reported length plus one for the terminating NUL; a negative length counts as
    // 0.
    std::string text(static_cast<size_t>(std::max(0, GetWindowTextLengthA(h))) + 1, '\0');
    GetWindowTextA(h, text.data(), static_cast<int>(text.size()));
    // Trims to what was actually copied, in case the text is shorter than the reported length.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void AppendLine(const std::string& path, const std::string& line) {
    // The file is opened, appended to and closed for every line, and created readable and writable
    // by its owner only. If the open fails, the line is dropped silently.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line, so that a reader never sees half of one.
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace

bool InstallModalAnswersFromEnvironment() {
    const char* ids = std::getenv("QSM_MODAL_ANSWERS");
    const char* log = std::getenv("QSM_MODAL_LOG");
    // With neither variable set, the modal hook is left alone and false is returned.
    if (ids == nullptr && log == nullptr) return false;
    auto answers = std::make_shared<Answers>();
    if (ids != nullptr) answers->ids = ParseIds(ids);
    if (log != nullptr) answers->log = log;
    SetModalHook([answers](HWND modal) {
        if (!answers->log.empty()) {
            std::string line = WindowText(modal) + "\t" + WindowText(GetDlgItem(modal, 0xFFFF)) + "\n";
            // Line breaks inside the message stay on the line as blanks.
            for (size_t i = 0; i + 1 < line.size(); ++i)
                if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
            AppendLine(answers->log, line);
        }
        // When the IDs are used up, or none were given, the modal is left for the user to answer.
        if (answers->next >= answers->ids.size()) return;
        int id = answers->ids[answers->next++];
        // The click is posted rather than sent, so it reaches the modal through its own message
        // loop after the hook returns. lParam is the control's handle, which is null when the
        // dialog has no item with that ID.
        PostMessageA(modal, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(modal, id)));
    });
    return true;
}

}  // namespace qsm::wm
