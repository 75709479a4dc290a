// The plug-in's own copies of the files a browser delivers. A browser of the interface's Unix form deletes a
// delivered file as soon as its stream ends, while the player hands the file over later (save a copy, open
// in the viewer): each instance keeps a copy, under the name the file has in its URL, until it ends.
//
// The copies of a process lie in a folder of their own in the temporary folder, "qsm-plugin-XXXXXX", with a
// lock file that the process holds while it runs. The folder goes when the copies object goes (the plug-in is
// unloaded, or the process ends normally); the folder of a process that ended without removing it (killed)
// is removed by the next process that makes one, once the lock shows that its process no longer runs.
// Folders without a lock file are left alone.
#pragma once

#include <string>

namespace qsm {

class TDeliveredCopies {
public:
    // Copies go below `tempFolder`; empty: the system's temporary folder.
    explicit TDeliveredCopies(std::string tempFolder = {});
    ~TDeliveredCopies();
    TDeliveredCopies(const TDeliveredCopies&) = delete;
    TDeliveredCopies& operator=(const TDeliveredCopies&) = delete;

    // Copies the delivered `file` under the name of the last part of `url` (the file's own name when the
    // URL gives none); the copy's path, or "" when none could be made. A new file: its mode follows the
    // umask.
    std::string Keep(const char* file, const char* url);
    // Removes a copy that Keep made.
    void Remove(const std::string& copy);
    // The process's folder ("" until the first copy).
    const std::string& GetFolder() const { return Folder; }

    // The file name that the last part of a URL names, without query and fragment and with its percent
    // escapes decoded; "" when it names none that can be a file's name.
    static std::string NameOfUrl(const char* url);

private:
    bool MakeFolder();
    void RemoveStaleFolders() const;

    std::string Temp;
    std::string Folder;
    int LockFd = -1;
    unsigned Copies = 0;
};

}  // namespace qsm
