// qsm-reg: the settings store from the command line, in the manner of the registry tool of Windows:
//
//     qsm-reg query KEY [/v NAME]
//     qsm-reg add KEY [/v NAME] [/t REG_SZ|REG_DWORD] /d DATA
//     qsm-reg delete KEY /v NAME
//
// KEY begins with HKLM or HKEY_LOCAL_MACHINE (the machine's values; a user's writes go to the user's own
// layer over them), or HKCU or HKEY_CURRENT_USER. Without /v the key's default value is meant. Answers 0 when
// done, 1 when the key or value is not there or cannot be written, 2 for a wrong command line.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qsm-reg query KEY [/v NAME]\n"
                 "       qsm-reg add KEY [/v NAME] [/t REG_SZ|REG_DWORD] /d DATA\n"
                 "       qsm-reg delete KEY /v NAME\n"
                 "KEY begins with HKLM\\ or HKCU\\ (or HKEY_LOCAL_MACHINE\\, HKEY_CURRENT_USER\\).\n");
    return 2;
}

bool SameText(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The root and the path below it; false for a key of no known root.
bool SplitKey(const std::string& key, HKEY* root, std::string* path) {
    const size_t slash = key.find('\\');
    const std::string first = key.substr(0, slash);
    if (SameText(first, "HKLM") || SameText(first, "HKEY_LOCAL_MACHINE"))
        *root = HKEY_LOCAL_MACHINE;
    else if (SameText(first, "HKCU") || SameText(first, "HKEY_CURRENT_USER"))
        *root = HKEY_CURRENT_USER;
    else
        return false;
    *path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    return true;
}

void Show(const char* name, DWORD type, const std::string& data) {
    const char* shownName = *name != '\0' ? name : "(Default)";
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        std::printf("    %s    REG_DWORD    0x%x\n", shownName, static_cast<unsigned>(v));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::printf("    %s    %s    %s\n", shownName, type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ",
                    std::string(data.c_str()).c_str());
    } else {
        std::printf("    %s    REG_BINARY    ", shownName);
        for (unsigned char c : data)
            std::printf("%02X", c);
        std::printf("\n");
    }
}

int Query(HKEY key, const std::string& shownKey, const char* name) {
    std::printf("%s\n", shownKey.c_str());
    if (name != nullptr) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return 1;
        std::string data(size, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS)
            return 1;
        data.resize(size);
        Show(name, type, data);
        return 0;
    }
    for (DWORD i = 0;; ++i) {
        char valueName[16384];
        DWORD nameSize = sizeof valueName, type = 0, size = 0;
        if (RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        nameSize = sizeof valueName;
        if (RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        Show(valueName, type, data);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1], keyText = argv[2];
    const char* name = nullptr;
    const char* type = "REG_SZ";
    const char* data = nullptr;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 < argc && SameText(option, "/v"))
            name = argv[++i];
        else if (i + 1 < argc && SameText(option, "/t"))
            type = argv[++i];
        else if (i + 1 < argc && SameText(option, "/d"))
            data = argv[++i];
        else if (!SameText(option, "/f"))  // the Windows tool's "no question asked": none is asked here
            return Usage();
    }
    HKEY root = nullptr;
    std::string path;
    if (!SplitKey(keyText, &root, &path)) return Usage();

    HKEY key = nullptr;
    if (SameText(command, "query")) {
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
        const int result = Query(key, keyText, name);
        RegCloseKey(key);
        return result;
    }
    if (SameText(command, "add")) {
        if (data == nullptr) return Usage();
        std::string bytes;
        DWORD valueType = REG_SZ;
        if (SameText(type, "REG_DWORD")) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(data, &end, 0);
            if (*data == '\0' || *end != '\0' || v > 0xFFFFFFFFul) return Usage();
            const DWORD dword = static_cast<DWORD>(v);
            bytes.assign(reinterpret_cast<const char*>(&dword), 4);
            valueType = REG_DWORD;
        } else if (SameText(type, "REG_SZ")) {
            bytes.assign(data, std::strlen(data) + 1);
        } else {
            return Usage();
        }
        if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return 1;
        const LSTATUS status =
            RegSetValueExA(key, name, 0, valueType, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? 0 : 1;
    }
    if (SameText(command, "delete")) {
        if (name == nullptr) return Usage();
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
        const LSTATUS status = RegDeleteValueA(key, name);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? 0 : 1;
    }
    return Usage();
}
