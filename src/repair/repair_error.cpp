// Display text of the repair engine's error.
#include "repair_error.h"

namespace mendora {

namespace {
constexpr const char* kIoPrefix = "IO error: ";
constexpr const char* kReaderPrefix = "JSON parse error: ";
}  // namespace

std::string RepairError::display() const {
  if (kind == Kind::Io) return kIoPrefix + io_message;
  if (kind == Kind::NoValue) return kNoValueMessage;
  return kReaderPrefix + reader_error.display();
}

}  // namespace mendora
