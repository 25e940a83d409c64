// Driving another program through its automation interface: an application object made from
// the program's registered name, its members called by name (late bound) with plain values,
// and the values they hand back, objects among them.
//
// On Windows this is OLE automation (ole32 and oleaut32): the program's class is looked up by
// name, its object is made in the program's own process, and every member is reached through
// its dispatch interface. Elsewhere there is no such service: initialise() says so and nothing
// else can be reached.
//
// Objects belong to the thread that called initialise(); use them on that thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::automation {

// A reference to an object of another program. Moving hands the reference on; destruction
// gives it back.
class Object {
 public:
  Object() = default;
  explicit Object(uintptr_t raw) : raw_(raw) {}
  Object(Object&& other) noexcept : raw_(other.raw_) { other.raw_ = 0; }
  Object& operator=(Object&& other) noexcept;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() { reset(); }

  explicit operator bool() const { return raw_ != 0; }
  uintptr_t raw() const { return raw_; }
  // Gives the reference back (a call into the object's program).
  void reset();
  // Forgets the reference without calling the object: for a thread that may not use it.
  void abandon() { raw_ = 0; }

 private:
  uintptr_t raw_ = 0;
};

// A value handed to a member.
struct Argument {
  enum class Kind { kInteger, kNumber, kDate, kText };
  Kind kind = Kind::kInteger;
  int32_t integer = 0;
  double number = 0;  // kNumber; kDate: days since 1899-12-30, the fraction the time of day
  std::string text;   // 8-bit text in the system's code page

  static Argument of_integer(int32_t v) { return {Kind::kInteger, v, 0, {}}; }
  static Argument of_number(double v) { return {Kind::kNumber, 0, v, {}}; }
  static Argument of_date(double v) { return {Kind::kDate, 0, v, {}}; }
  static Argument of_text(std::string_view v) { return {Kind::kText, 0, 0, std::string(v)}; }
};

// A value a member hands back.
struct Value {
  enum class Kind { kEmpty, kInteger, kBoolean, kNumber, kCurrency, kDate, kText, kObject, kArray, kError };
  Kind kind = Kind::kEmpty;
  int64_t integer = 0;   // kInteger; kBoolean -1 or 0; kCurrency in ten-thousandths; kError its code
  double number = 0;     // kNumber; kDate as in Argument
  std::string text;      // kText, in the system's code page
  Object object;         // kObject
  int rows = 0, columns = 0;  // kArray: the cells row by row
  std::vector<Value> cells;
};

// The library's set-up for this thread (OLE), and its end; finish only after a successful
// initialise. False with the reason where there is no automation.
bool initialise(std::string* error);
void finish();

// Makes the application object of a program named by its registered name (such as
// "Word.Application"), in the program's own process.
enum class Created {
  kDone,
  kUnknownName,  // no program is registered under the name
  kNoServer,     // the program is registered but its object could not be made
};
Created create(std::string_view program, Object* out, std::string* error);

// How a member is called. A property read that fails is tried once more as a method call
// that may also read a property; a method call that fails is tried once more as a property
// read. A property write passes its value as the property's new value.
enum class Call { kGet, kPut, kMethod };

// Calls a member by name with its arguments (in order); *result may be null. False with the
// reason (the program's own description of the fault when it gives one).
bool invoke(const Object& object, std::string_view member, Call call, std::span<const Argument> arguments,
            Value* result, std::string* error);

// Test seam: while a backend is set, every function above goes to it instead of the system.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool initialise(std::string* error) = 0;
  virtual void finish() = 0;
  virtual Created create(std::string_view program, Object* out, std::string* error) = 0;
  virtual bool invoke(uintptr_t object, std::string_view member, Call call, std::span<const Argument> arguments,
                      Value* result, std::string* error) = 0;
  virtual void release(uintptr_t object) = 0;
};
void set_backend(Backend* backend);

}  // namespace platform::automation
