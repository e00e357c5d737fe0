#pragma once
// The INI syntax on any byte stream; ReadIni applies it to a file.

#include "core/ini/ini.h"
#include "core/platform/reader.h"

namespace runegate {

// Every line of in, by the rules of ReadIni; error is set when a line was too long or a
// read failed, and values then holds the lines before it.
IniResult parseIni(Reader& in);

}  // namespace runegate
