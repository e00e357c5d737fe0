/*
 * Carries paths and arguments between UTF-8 strings and std::filesystem through char8_t text,
 * which the library reads as UTF-8 on every platform, so no step depends on a code page.
 */
#include "tools/mkupdate/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "core/platform/utf16.h"
#endif

namespace runegate::mkupdate {

std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Of(const std::filesystem::path& path, bool generic) {
    std::u8string text = generic ? path.generic_u8string() : path.u8string();
    return std::string(text.begin(), text.end());
}

std::string parentFolder(const std::string& path) {
    std::filesystem::path parent = pathOf(path).parent_path();
    return parent.empty() ? "." : utf8Of(parent);
}

std::vector<std::string> utf8Args(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;  // in the ANSI code page: names outside it are lost there
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // When the split fails, wide is null: the loop adds nothing and the caller gets an empty list,
    // without even the program's name.
    for (int i = 0; wide && i < count; ++i) args.push_back(u8(wide[i]));
    if (wide) LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace runegate::mkupdate
