// A value or an error, the way every fallible operation of the core reports.
// Nothing in the core throws across a module boundary.
#pragma once

#include <utility>
#include <variant>

namespace mendora {

template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<E> fail(E error) { return Failure<E>{std::move(error)}; }

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> f) : v_(std::in_place_index<1>, std::move(f.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return *std::get_if<0>(&v_); }
  const T& value() const& { return *std::get_if<0>(&v_); }
  T&& value() && { return std::move(*std::get_if<0>(&v_)); }
  const E& error() const { return *std::get_if<1>(&v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace mendora
