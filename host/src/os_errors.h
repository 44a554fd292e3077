// What a failed system call means to the user, for every unit that reports one.
#pragma once

#include <string>

namespace velumo {

// What went wrong with a file, for the user: a Spanish sentence, then the system's own message
// (always the English C-locale text, so it does not change with the user's locale) and its code
// in parentheses: "el archivo o la carpeta no existe (No such file or directory, os error 2)".
std::string osErrorDescription(int errnum);

}  // namespace velumo
