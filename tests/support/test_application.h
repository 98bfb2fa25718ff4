#pragma once

class QApplication;

namespace trellwick::testing {

// The one QApplication of a test process, made at the first call (offscreen under CTest).
QApplication& testApplication();

}  // namespace trellwick::testing
