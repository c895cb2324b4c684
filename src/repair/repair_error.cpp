// Display text of the repair engine's error.
#include "repair/repair_error.h"

#include <cerrno>
#include <cstring>

namespace mendora {

namespace {
// Sorts an errno value into a cause that callers can branch on, and words an error from the one
// field its kind fills.
constexpr const char* kIoPrefix = "IO error: ";
constexpr const char* kReaderPrefix = "JSON parse error: ";
constexpr const char* kInterruptedText = "interrupted";
}  // namespace

RepairError RepairError::system(int code) {
  IoCause cause = IoCause::Other;
  if (code == EACCES) cause = IoCause::PermissionDenied;
  if (code == EISDIR) cause = IoCause::IsDirectory;
  // io takes a std::string, so the text is copied before a later strerror call can overwrite it.
  return io(std::strerror(code), cause);
}

std::string RepairError::display() const {
  if (kind == Kind::Io) return kIoPrefix + io_message;
  if (kind == Kind::Interrupted) return kInterruptedText;
  if (kind == Kind::NoValue) return kNoValueMessage;
  // Only JsonReader is left here.
  return kReaderPrefix + reader_error.display();
}

}  // namespace mendora
