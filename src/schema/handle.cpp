// The MendoraSchemaBuilt handle: making it, recognising it, showing it and
// releasing it.
//
// The external pointer's address is a holder record {payload, descriptor};
// the descriptor says how to destroy the payload and which type it is. The
// finalizer, registered to run at collection or at exit, releases the payload
// exactly once and clears the address.
//
// A holder is only ever dereferenced if this library made it: the addresses
// of live holders are kept in a set, so an external pointer made by any other
// code (whose address may point anywhere) is refused without being read.
#include "schema/handle.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "rhost/boundary.h"
#include "rhost/messages.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"
#include "schema/build.h"
#include "schema/definition_hint.h"
#include "schema/display.h"
#include "schema/messages.h"

namespace mendora {

namespace schema {

// The payload a handle owns.
struct MendoraSchemaBuilt {
  Schema schema;
};

}  // namespace schema

namespace {

namespace msg = schema_messages;

constexpr const char* kTypeName = "mendora::schema::MendoraSchemaBuilt";
constexpr const char* kClassName = "MendoraSchemaBuilt";
constexpr const char* kNotExternalPointer = "Expected an external pointer, got ";
constexpr const char* kNullPointer = "expected non-null pointer in externalptr, instead ";
constexpr const char* kWrongPointerType = "Incorrect external pointer type ";

struct TypeIdentity {
  std::uint64_t high;
  std::uint64_t low;
  friend bool operator==(const TypeIdentity& a, const TypeIdentity& b) {
    return a.high == b.high && a.low == b.low;
  }
};

struct TypeDescriptor {
  void (*destroy)(void* payload);
  TypeIdentity (*identity)();
};

struct Holder {
  void* payload;
  const TypeDescriptor* descriptor;
};

// Fixed for the build; differs from every other payload type's code.
constexpr TypeIdentity kBuiltSchemaIdentity{0x6d656e646f72612eULL, 0x536368656d614275ULL};

void destroy_built_schema(void* payload) { delete static_cast<schema::MendoraSchemaBuilt*>(payload); }
TypeIdentity built_schema_identity() { return kBuiltSchemaIdentity; }

constexpr TypeDescriptor kBuiltSchemaDescriptor{
    destroy_built_schema,
    built_schema_identity,
};

// Holders made here and not yet finalized. Never destroyed, so finalizers
// that R runs late in the process still find it.
std::unordered_set<const Holder*>& live_holders() {
  static auto* holders = new std::unordered_set<const Holder*>();
  return *holders;
}

void release_holder(Holder* holder) {
  live_holders().erase(holder);
  holder->descriptor->destroy(holder->payload);
  delete holder;
}

// Owns a holder and its payload until R takes them over.
struct HolderOwner {
  Holder* holder = nullptr;
  ~HolderOwner() {
    if (holder != nullptr) release_holder(holder);
  }
};

void finalize_handle(SEXP pointer) {
  auto* holder = static_cast<Holder*>(R_ExternalPtrAddr(pointer));
  if (holder == nullptr) return;
  R_SetExternalPtrTag(pointer, R_NilValue);
  release_holder(holder);
  R_ClearExternalPtr(pointer);
}

SEXP make_handle(Schema built) {
  HolderOwner owner;
  {
    auto payload = std::make_unique<schema::MendoraSchemaBuilt>(schema::MendoraSchemaBuilt{std::move(built)});
    auto holder = std::make_unique<Holder>(Holder{payload.get(), &kBuiltSchemaDescriptor});
    live_holders().insert(holder.get());
    payload.release();
    owner.holder = holder.release();
  }
  Holder* address = owner.holder;
  bool owned_by_r = false;
  try {
    SEXP handle = rhost::unwind_protect([&] {
      SEXP tag = Rf_protect(Rf_allocVector(STRSXP, 1));
      SET_STRING_ELT(tag, 0, rhost::make_utf8_charsxp(kTypeName));
      SEXP pointer = Rf_protect(R_MakeExternalPtr(address, tag, R_NilValue));
      R_RegisterCFinalizerEx(pointer, finalize_handle, TRUE);
      owned_by_r = true;
      SEXP klass = Rf_protect(Rf_allocVector(STRSXP, 1));
      SET_STRING_ELT(klass, 0, rhost::make_utf8_charsxp(kClassName));
      Rf_setAttrib(pointer, R_ClassSymbol, klass);
      Rf_unprotect(3);
      return pointer;
    });
    owner.holder = nullptr;
    return handle;
  } catch (...) {
    // Once the finalizer is registered the pointer's finalizer owns the
    // payload, even if a later step failed.
    if (owned_by_r) owner.holder = nullptr;
    throw;
  }
}

SEXP new_handle(SEXP robj) {
  Result<Schema, std::string> built = build_schema(robj);
  if (!built) {
    rhost::ErrorFields fields;
    fields.hint = schema_definition_hint(robj);
    rhost::throw_r_error(rhost::ErrorKind::Schema, std::string(msg::kInvalidSchemaPrefix) + built.error(),
                         std::move(fields));
  }
  return make_handle(std::move(built).value());
}

SEXP format_handle(SEXP self) {
  Result<const Schema*, BuiltSchemaRefusal> found = get_built_schema(self);
  if (!found) {
    rhost::throw_r_error(rhost::ErrorKind::Argument, built_schema_refusal_message(found.error(), self));
  }
  const Schema& schema = *found.value();
  // Deep schemas give quadratic text: refuse before building it.
  if (format_schema_size(schema, 0) > static_cast<std::uint64_t>(INT_MAX)) {
    rhost::throw_r_error(rhost::ErrorKind::Conversion, rhost::kStringTooLong);
  }
  return rhost::make_utf8_scalar(format_schema(schema, 0));
}

}  // namespace

Result<const Schema*, BuiltSchemaRefusal> get_built_schema(SEXP object) {
  if (TYPEOF(object) != EXTPTRSXP) return fail(BuiltSchemaRefusal::NotExternalPointer);
  const auto* holder = static_cast<const Holder*>(R_ExternalPtrAddr(object));
  if (holder == nullptr) return fail(BuiltSchemaRefusal::NullAddress);
  if (live_holders().count(holder) == 0 || !(holder->descriptor->identity() == kBuiltSchemaIdentity)) {
    return fail(BuiltSchemaRefusal::OtherPayloadType);
  }
  return &static_cast<const schema::MendoraSchemaBuilt*>(holder->payload)->schema;
}

std::string built_schema_refusal_message(BuiltSchemaRefusal refusal, SEXP object) {
  switch (refusal) {
    case BuiltSchemaRefusal::NotExternalPointer:
      return std::string(kNotExternalPointer) + Rf_type2char(TYPEOF(object));
    case BuiltSchemaRefusal::NullAddress:
      return std::string(kNullPointer) + "<pointer: 0x0>";
    case BuiltSchemaRefusal::OtherPayloadType:
      break;
  }
  return std::string(kWrongPointerType) + kTypeName;
}

}  // namespace mendora

extern "C" SEXP wrap__MendoraSchemaBuilt__new(SEXP robj) {
  return mendora::rhost::call_boundary("new", [&] { return mendora::new_handle(robj); });
}

extern "C" SEXP wrap__MendoraSchemaBuilt__format(SEXP self) {
  return mendora::rhost::call_boundary("format", [&] { return mendora::format_handle(self); });
}
