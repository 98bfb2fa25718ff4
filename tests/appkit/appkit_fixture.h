#pragma once

// The fixture of the platform's GUI tests: the test application with TestApplication.json (its
// main menu and the TestDocument type), a temporary folder, and an answerer for modal dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "platform/appkit/application.h"
#include "platform/appkit/document_controller.h"
#include "tests/appkit/test_document.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/test_application.h"

namespace trellwick {

class AppkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::testApplication();
    application = std::make_unique<Application>();
    Error error;
    ASSERT_TRUE(application->loadDescription(":/resources/TestApplication.json", &error))
        << error.description;
    DocumentController::sharedDocumentController().setDocumentTypes(application->description().documentTypes);
    ASSERT_TRUE(folder.isValid());
  }

  void TearDown() override {
    EXPECT_EQ(answerer.unexpected(), 0) << "a dialog opened that the test did not expect";
    EXPECT_EQ(answerer.pending(), 0) << "an answer was queued for a dialog that never opened";
    DocumentController::releaseSharedDocumentController();
    application.reset();
    QApplication::processEvents();
  }

  std::string path(const QString& name) const { return folder.filePath(name).toStdString(); }

  static void writeFile(const std::string& file, const std::string& bytes) {
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  static std::string readFile(const std::string& file) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
    return in.readAll().toStdString();
  }

  // Writes `bytes` to `name` in the folder and opens it.
  TestDocument* open(const QString& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    return dynamic_cast<TestDocument*>(
        DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path(name)));
  }

  std::unique_ptr<Application> application;
  QTemporaryDir folder;
  testing::ModalAnswerer answerer;
};

}  // namespace trellwick
