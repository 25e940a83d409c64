// The system's automation, which each platform implements; platform/automation.cpp puts the
// test backend in front of it.
#pragma once

#include "platform/automation.h"

namespace platform::automation {

bool system_initialise(std::string* error);
void system_finish();
Created system_create(std::string_view program, Object* out, std::string* error);
bool system_invoke(uintptr_t object, std::string_view member, Call call, std::span<const Argument> arguments,
                   Value* result, std::string* error);
void system_release(uintptr_t object);

}  // namespace platform::automation
