// What a failed system call means to the user, for every unit that reports one.
#include "os_errors.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace velumo {
namespace {

// Each result views a string literal, so it stays valid after the return and needs no owner.
std::string_view spanishSentenceFor(int errnum) {
  switch (errnum) {
    case ENOENT:
      return "el archivo o la carpeta no existe";
    case EACCES:
    case EPERM:
      return "no hay permiso para usar el archivo";
    case EISDIR:
      return "es una carpeta, no un archivo";
    case ENOTDIR:
      return "una parte de la ruta no es una carpeta";
    // A full disk and a used-up quota share one sentence; the code in parentheses still tells them
    // apart, 28 for ENOSPC and 122 for EDQUOT on Linux.
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    case EROFS:
      return "el disco es de solo lectura";
    case EFBIG:
      return "el archivo supera el tamaño que admite el disco";
    case ENAMETOOLONG:
      return "la ruta o el nombre del archivo es demasiado largo";
    case ELOOP:
      return "la ruta pasa por demasiados enlaces";
    case EIO:
      return "el disco no pudo leer o escribir los datos";
    case EBUSY:
    case ETXTBSY:
      return "el archivo está en uso";
    case EMFILE:
    case ENFILE:
      return "hay demasiados archivos abiertos";
    case ENOMEM:
      return "no hay memoria suficiente";
    // Zero and unlisted codes land here, so the caller always has a sentence to put first.
    default:
      return "el sistema no pudo completar la operación";
  }
}

}  // namespace

std::string osErrorDescription(int errnum) {
  // This glibc call returns null for a number it doesn't know, and building a std::string from
  // null is undefined, hence the check below.
  const char* text = ::strerrordesc_np(errnum);
  return std::string(spanishSentenceFor(errnum)) + " (" +
         std::string(text != nullptr ? text : "Unknown error") + ", os error " +
         std::to_string(errnum) + ")";
}

}  // namespace velumo
