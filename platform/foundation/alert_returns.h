#pragma once

// What a modal alert's runModal answers, shared by the platform's alerts and by the layers without Qt
// that receive those answers (the vmx reader's question).

namespace trellwick {

// Answers of runModal for buttons added with addButtonWithTitle, in the order added.
inline constexpr int NSAlertFirstButtonReturn = 1000;
inline constexpr int NSAlertSecondButtonReturn = 1001;
inline constexpr int NSAlertThirdButtonReturn = 1002;

// Answers of runModal for an alert made by alertWithMessageText.
inline constexpr int NSAlertDefaultReturn = 1;
inline constexpr int NSAlertAlternateReturn = 0;
inline constexpr int NSAlertOtherReturn = -1;

}  // namespace trellwick
