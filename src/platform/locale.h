// The user's locale: date and time pictures, names of months and weekdays, the time markers
// and the number separators. Pictures use the system's picture letters ("M/d/yyyy",
// "h:mm:ss tt": d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm, s ss, t tt, and
// literal text in single quotes). Whatever the system leaves unset keeps the English
// defaults below.
#pragma once

#include <string>

namespace platform::locale {

struct Facts {
  std::string short_date = "M/d/yyyy";
  std::string time_format = "h:mm:ss tt";
  std::string am = "AM";
  std::string pm = "PM";
  std::string thousands = ",";
  std::string decimal = ".";
  std::string months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  std::string months_abbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string weekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::string weekdays_abbr[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};  // 0 = Sunday
};

// The facts of the user's default locale, read from the system now.
Facts user_facts();

}  // namespace platform::locale
