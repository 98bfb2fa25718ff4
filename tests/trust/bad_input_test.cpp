// Unusual input through the real window: each file opens, its entry shows in the table (a very long
// text by its beginning) and, after a click, in the fields exactly as read; the user edits it in the fields
// and saves with Ctrl+S, and the saved bytes hold the characters that were shown.

#include <QAbstractItemModel>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/appkit/text_conversion.h"
#include "tests/trust/trust_fixture.h"

namespace trellwick {
namespace {

struct BadInput {
  const char* name;
  std::string bytes;  // the whole file: one setting
  Text key;           // what the table and the key field show
  Text value;         // what the table and the value field show
};

std::string utf8(const Text& text) { return toQString(text).toUtf8().toStdString(); }

// What a table cell shows of `text`: all of it up to a thousand code units, else the first thousand
// and an ellipsis. The fields and the file keep the whole text.
Text inACell(const Text& text) { return text.size() <= 1000 ? text : text.substr(0, 1000) + u"\u2026"; }

// What a field shows of `text`: all of it up to 10,000 code units, else the first 10,000; the field
// holds it whole.
Text inAField(const Text& text) { return text.substr(0, 10'000); }

std::vector<BadInput> badInputs() {
  std::vector<BadInput> cases;

  // A 1 MB value with a non-ASCII letter every 1,000 characters.
  Text bigValue = u"\"";
  for (int i = 0; i < 1000; ++i) bigValue += Text(999, u'x') + u"\u00E9";
  bigValue += u"\"";
  cases.push_back({"one-megabyte value", "big = " + utf8(bigValue) + "\n", u"big", bigValue});

  Text longKey;
  for (int i = 0; i < 10000; ++i) longKey += u"k.abcdefgh";
  cases.push_back({"100,000-character key", utf8(longKey) + " = \"1\"\n", longKey, u"\"1\""});

  // Inside a key or value (not at their ends, which are trimmed) every character but CR and LF stays.
  cases.push_back({"control characters",
                   "ctl\x01\x1b\x7f.key = \"\x07\t\x0b\x0c\x1f\x08\xC2\x85\xE2\x80\xA8\"\n",
                   u"ctl\u0001\u001B\u007F.key", u"\"\u0007\t\u000B\u000C\u001F\u0008\u0085\u2028\""});

  cases.push_back({"NUL bytes", std::string("nul\0key = \"a\0b\0\"\n", 17), Text(u"nul\0key", 7),
                   Text(u"\"a\0b\0\"", 6)});

  // 0xE9 alone is not UTF-8, so the whole file is Mac OS Roman: E9 È, DB €, 8E é, A5 bullet.
  cases.push_back({"invalid UTF-8 read as Mac OS Roman", "caf\xE9 = \"\xDB \x8E\xA5\"\n", u"caf\u00C8",
                   u"\"\u20AC \u00E9\u2022\""});
  return cases;
}

class BadInputTest : public TrustTest {};

TEST_F(BadInputTest, OpensShowsEditsAndSavesTheCharactersItShowed) {
  int n = 0;
  for (const BadInput& c : badInputs()) {
    SCOPED_TRACE(c.name);
    QString name = QString("bad%1.vmx").arg(n++);
    ASSERT_NE(open(name, c.bytes), nullptr);
    ASSERT_TRUE(answerer.shown().empty()) << "no alert while reading";
    EXPECT_FALSE(document->isDocumentEdited());

    // The table shows the entry.
    QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(toText(model->index(0, 0).data().toString()) == inACell(c.key)) << "key cell";
    EXPECT_TRUE(toText(model->index(0, 1).data().toString()) == inACell(c.value)) << "value cell";
    window->repaint();  // drawing such cells does not crash

    // A click shows it in the fields, a very long text by its beginning, and the fields hold it whole.
    clickRow(0);
    EXPECT_TRUE(toText(keyField->text()) == inAField(c.key)) << "key field";
    EXPECT_TRUE(toText(valueField->text()) == inAField(c.value)) << "value field";
    EXPECT_TRUE(document->editNewKey->stringValue() == c.key) << "key field's text";
    EXPECT_TRUE(document->editNewValue->stringValue() == c.value) << "value field's text";

    // The user types a character at the end of the value, which a field that shows only the
    // beginning of its value takes in place of all of it, and replaces the entry: the key went
    // through the field unchanged, so the entry is replaced, not doubled.
    typeAtEnd(valueField, "Z");
    QTest::mouseClick(addButton, Qt::LeftButton);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_EQ(model->rowCount(), 1) << "the key came back from the field with other characters";
    const Text edited = c.value.size() > 10'000 ? Text(u"Z") : c.value + u"Z";
    EXPECT_TRUE(toText(model->index(0, 1).data().toString()) == inACell(edited));

    pressSave();
    EXPECT_FALSE(document->isDocumentEdited()) << "Ctrl+S saved";
    const std::string saved = readFile(path(name));
    // Text beyond ASCII is saved declaring UTF-8, a line that sorts first.
    const std::string declared = isASCII(c.key) && isASCII(edited) ? "" : ".encoding = \"UTF-8\"\n";
    const std::string expected = kSavedHeader + declared + utf8(c.key) + " = " + utf8(edited) + "\n";
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the saved bytes differ from what was shown";
    EXPECT_TRUE(answerer.shown().empty());

    document->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace trellwick
