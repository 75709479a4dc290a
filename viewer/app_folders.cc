// Where the viewer finds the folders of the editor programs: songs and configuration, and the editor's own
// recent-file list in the configuration folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_stream.h"
#include "core/file_utils.h"
#include "core/reg_key.h"
#include "core/sys_info.h"
#include "platform/kernel/files.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry.h"
#include "ui/shell.h"
#include "viewer/app.h"
#include "viewer/options.h"

namespace {

// The editor's folder settings; GetFolder reads the value named after the folder from this key
// under the current user.
constexpr const char* kFoldersKey = "Software\\QuillStave Software\\QuillStave Composer 2\\Folders";

// Copies at most MAX_PATH bytes, so a longer path is cut short but still ends with a terminator.
void CopyPath(char* out, const std::string& path) {
    std::snprintf(out, MAX_PATH, "%s", path.c_str());
}

// Adds a separator only when the folder lacks one, so "a" and "a/" both give "a/name"; an empty
// folder gives the bare name.
std::string Join(const std::string& folder, const char* name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Creates the folder and every missing folder above it.
void CreateLevels(const std::string& path) {
    // The search starts at index 1 so a leading '/' yields no empty prefix: "/x/y/z" makes "/x",
    // then "/x/y", then the full path below.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!IsFolder(path.substr(0, at).c_str())) CreateFolder(path.substr(0, at).c_str());
    if (!IsFolder(path.c_str())) CreateFolder(path.c_str());
}

}  // namespace

void TQSMViewerApp::GetFolder(const char* name, char* out) const {
    out[0] = '\0';
    TKeyReadOnly key(HKEY_CURRENT_USER, kFoldersKey);
    if (key.IsOpen()) key.QueryString(out, MAX_PATH, "", name);
    // The editor stores its folders in the Windows form.
    if (out[0] != '\0') {
        CopyPath(out, qsm::NativePath(out));
        return;
    }

    std::string program = ProgramFolder();
    // Drops a trailing separator but keeps a lone "/" root.
    if (program.size() > 1 && program.back() == '/') program.pop_back();
    // The program's folder stays the answer for other names, and for Songs when the documents
    // folder is unknown.
    CopyPath(out, program);
    char special[MAX_PATH];
    if (qsm::CompareNoCase(name, "Songs") == 0) {
        if (GetSpecialFolderPath(CSIDL_PERSONAL, special)) {
            std::string own = Join(special, "QuillStave Composer");
            CopyPath(out, IsFolder(own.c_str()) ? own : std::string(special));
        }
    } else if (qsm::CompareNoCase(name, "Config") == 0) {
        std::string fallback = Join(program, "Config");
        CopyPath(out, fallback);
        if (GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, special)) {
            std::string local = Join(Join(special, "Quillstave Software"), "qsm2");
            // The local folder is made unless the program's Config folder exists and the user is
            // an administrator; it is chosen only if it exists afterwards, else the program's
            // Config path stays.
            if (!(IsFolder(fallback.c_str()) && SysInfo.IsUserAdmin())) CreateLevels(local);
            if (IsFolder(local.c_str())) CopyPath(out, local);
        }
    }
}

std::string TQSMViewerApp::GetConfigFilePath(const char* key, const char* defaultName) const {
    char folder[MAX_PATH];
    GetFolder("Config", folder);
    char name[MAX_PATH];
    GetConfigString(key, name, sizeof(name), defaultName);
    return Join(folder, qsm::NativePath(name).c_str());
}

void TQSMViewerApp::LoadEditorMru() {
    if (!SessionOptions.Editor2Installed) return;
    std::string path = GetConfigFilePath("FileMRU", "FileMRU.dat");
    FILETIME written{};
    if (!IsPlainFile(path.c_str()) || !GetFileTimeByName(path.c_str(), &written)) return;
    // The file is read again only when its write time differs from the one last read, or when no
    // list exists yet.
    if (RecentEdits && CompareFileTime(&written, &EditorMruTime) == 0) return;
    TQSRBFStream file(TQSRFStream::kRead, path.c_str(), 30000);
    if (!file.IsOpen()) return;
    // An existing list is cleared in place, so a pointer taken from GetRecentEdits stays valid.
    if (!RecentEdits)
        RecentEdits = std::make_unique<TQSStringQueue>(255, true, 64);
    else
        RecentEdits->Clear();
    // The time is kept only after the file opened, so a failed open is tried again on the next
    // call.
    EditorMruTime = written;
    char line[MAX_PATH + 1];
    while (RecentEdits->GetCount() < RecentEdits->GetCapacity()) {
        int length = file.ReadLine(line, sizeof(line));
        // A failed read that returned nothing ends the list; one that still returned text keeps
        // that line and then stops.
        if (file.GetError() && length == 0) break;
        // The editor's list holds its paths in the Windows form.
        if (line[0] != '\0') RecentEdits->InsertAt(RecentEdits->GetCount(), qsm::NativePath(line).c_str());
        if (file.GetError()) break;
    }
}
