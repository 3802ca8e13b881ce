// Stand-in for the OpenVPN GUI on a Windows machine laid for tests and the desktop
// check. "--connect <name>.ovpn" connects the tunnel of that file in the
// configuration folder; here it checks the file and says so.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ConfigDir() {
    char data[MAX_PATH] = {};
    DWORD size = sizeof data - 1;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\OpenVPN-GUI", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        const LONG result = RegQueryValueExA(key, "config_dir", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        if (result == ERROR_SUCCESS && type == REG_SZ && data[0]) return data;
    }
    return "C:\\Program Files\\OpenVPN\\config";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--connect") != 0 || !argv[2][0]) {
        std::puts("OpenVPN GUI: no tunnel to connect (usage: openvpn-gui.exe --connect <name>.ovpn)");
        return 0;
    }
    const std::string name = argv[2];
    if (name.find_first_of("/\\:") != std::string::npos) {
        std::fprintf(stderr, "OpenVPN GUI: %s is not a file name of the configuration folder\n", name.c_str());
        return 1;
    }
    const std::string file = ConfigDir() + "\\" + name;
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fprintf(stderr, "OpenVPN GUI: no tunnel file %s\n", file.c_str());
        return 1;
    }
    std::printf("OpenVPN GUI: connecting %s\n", file.c_str());
    return 0;
}
