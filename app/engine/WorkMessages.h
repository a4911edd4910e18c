// The ids of the messages the program's workers post to the main frame (WM_USER based,
// as the main frame's table of private messages has them).
#pragma once

inline constexpr unsigned WM_WORK_PROGRESS = 0x466;  // wParam position 0..10000, lParam the context
inline constexpr unsigned WM_PARSE_DONE = 0x467;     // wParam 0, lParam the parse context (ownership passes)
inline constexpr unsigned WM_PARSE_FAILED = 0x468;   // wParam 0, lParam the context (ownership passes)
inline constexpr unsigned WM_EXTRACT_DONE = 0x46F;   // wParam 0, lParam the extraction context
