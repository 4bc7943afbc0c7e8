// The code page of the program's own texts (console and log) as the Windows conversions take
// it. For the Windows files only.
#pragma once

// Windows-1251: the program writes its Russian texts in it whatever the system's code page.
constexpr unsigned windows1251 = 1251;
