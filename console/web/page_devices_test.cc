// The page's devices against a stand-in for the page's script, installed in
// place of the real one: typed bytes it hands out when asked, and later ones
// it types from a timer, which runs only while the program is suspended, as
// on a page.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "console/web/page_terminal.h"
#include "console/web/paper_device.h"

namespace torvanel {
namespace {

// The stand-in page: `typed` (bytes), `written` and `printed` (what the
// program sent), a size, and typeLater(bytes, ms) that types from a timer.
EM_JS(void, installFakePage, (int rows, int columns), {
  const page = {typed : [], written : [], printed : [], rows : rows, columns : columns, resized : false, wake : null};
  page.wakeUp = () => { if (page.wake) { const wake = page.wake; page.wake = null; wake(true); } };
  page.typeLater = (bytes, ms) => setTimeout(() => { page.typed.push(...bytes); page.wakeUp(); }, ms);
  page.resizeLater = (r, c, ms) => setTimeout(() => { page.rows = r; page.columns = c; page.resized = true; page.wakeUp(); }, ms);
  Module.torvanelPage = {
    write(bytes) { page.written.push(...bytes); },
    waitForInput(ms) {
      if (page.typed.length > 0 || page.resized) return Promise.resolve(true);
      return new Promise((resolve) => {
        page.wake = resolve;
        if (ms >= 0) setTimeout(() => { if (page.wake === resolve) { page.wake = null; resolve(false); } }, ms);
      });
    },
    takeInput(limit) { return Uint8Array.from(page.typed.splice(0, limit)); },
    discardInput() { page.typed = []; },
    rows() { return page.rows; },
    columns() { return page.columns; },
    takeResized() { const was = page.resized; page.resized = false; return was; },
    print(bytes) { page.printed.push(...bytes); },
    ended() {},
  };
  Module.fakePage = page;
});

// Bytes as they are, not decoded.
EM_JS(void, fakeTypeBytes, (const char* bytes, int size), { Module.fakePage.typed.push(...HEAPU8.subarray(bytes, bytes + size)); });
EM_JS(void, fakeTypeBytesLater, (const char* bytes, int size, int ms),
      { Module.fakePage.typeLater(Array.from(HEAPU8.subarray(bytes, bytes + size)), ms); });
EM_JS(void, fakeResizeLater, (int rows, int columns, int ms), { Module.fakePage.resizeLater(rows, columns, ms); });
EM_JS(int, fakeTypedLeft, (), { return Module.fakePage.typed.length; });
EM_JS(int, fakeLogSize, (int which), { return (which ? Module.fakePage.printed : Module.fakePage.written).length; });
EM_JS(void, fakeTakeLog, (int which, char* buffer), {
  const log = which ? Module.fakePage.printed : Module.fakePage.written;
  HEAPU8.set(log.splice(0, log.length), buffer);
});
EM_JS(void, removeFakePage, (), { delete Module.torvanelPage; delete Module.fakePage; });

void writeRow(ScreenModel& model, int row, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    model.setCell(row, static_cast<int>(at) + 1, static_cast<std::uint8_t>(text[at]));
  }
}

void fakeType(std::string_view bytes) { fakeTypeBytes(bytes.data(), static_cast<int>(bytes.size())); }
void fakeTypeLater(std::string_view bytes, int ms) {
  fakeTypeBytesLater(bytes.data(), static_cast<int>(bytes.size()), ms);
}

std::string takeLog(bool printed) {
  std::string bytes(static_cast<std::size_t>(fakeLogSize(printed ? 1 : 0)), '\0');
  fakeTakeLog(printed ? 1 : 0, bytes.data());
  return bytes;
}

class PageDevices : public ::testing::Test {
 protected:
  void SetUp() override { installFakePage(25, 80); }
  void TearDown() override { removeFakePage(); }
};

TEST_F(PageDevices, KeysFromTheTerminalsBytes) {
  struct Case {
    const char* bytes;
    Key key;
  };
  // A lone Esc becomes the key only once its short wait has passed.
  const Case cases[] = {{"7", characterKey('7')},
                        {"\x1b", actionKey(KeyAction::EraseLine)},
                        {"\x1b[D", actionKey(KeyAction::Left)},
                        {"\x1b[1;5D", actionKey(KeyAction::WordLeft)},
                        {"\x1b[2~", actionKey(KeyAction::ToggleInsert)},
                        {"\x03", actionKey(KeyAction::Break)},
                        {"\xc3\xa9", characterKey(130)}};  // é, code page 437's 130
  for (const Case& c : cases) {
    PageKeyboard keys;
    fakeType(c.bytes);
    EXPECT_EQ(keys.readKey(), c.key) << c.bytes;
    EXPECT_FALSE(keys.keyWaiting()) << c.bytes;
  }
}

TEST_F(PageDevices, AKeyWaitSuspendsUntilThePageTypes) {
  PageKeyboard keys;
  // The timer can only fire while the program waits without blocking.
  fakeTypeLater("5", 20);
  EXPECT_EQ(keys.readKey(), characterKey('5'));
}

TEST_F(PageDevices, AnEscapeSequenceSplitAcrossTwoDeliveriesIsOneKey) {
  PageKeyboard keys;
  fakeType("\x1b");
  fakeTypeLater("[C", 5);
  EXPECT_EQ(keys.readKey(), actionKey(KeyAction::Right));
}

TEST_F(PageDevices, ThePauseLetsThePageRunAndTheDiscardDropsWhatWasTyped) {
  PageKeyboard keys;
  fakeTypeLater("123", 5);
  PagePause pause;
  pause.wait(std::chrono::milliseconds(60));
  EXPECT_EQ(fakeTypedLeft(), 3);  // typed during the pause
  keys.discardTypedAhead();
  EXPECT_EQ(fakeTypedLeft(), 0);
  EXPECT_FALSE(keys.keyWaiting());
}

TEST_F(PageDevices, AResizeWhileWaitingDrawsTheViewAgainAtTheNewSize) {
  PageScreen screen;
  PageKeyboard keys(&screen);
  ScreenModel model;
  writeRow(model, 1, "DISTANCE");
  screen.present(model);
  ASSERT_NE(takeLog(false).find("DISTANCE"), std::string::npos);
  fakeResizeLater(10, 40, 5);
  fakeTypeLater("x", 30);
  EXPECT_EQ(keys.readKey(), characterKey('x'));
  // Drawn again in full, with the scrolling region of a 10-row view.
  const std::string redrawn = takeLog(false);
  EXPECT_NE(redrawn.find("\x1b[1;10r"), std::string::npos) << redrawn;
  EXPECT_NE(redrawn.find("DISTANCE"), std::string::npos) << redrawn;
}

TEST_F(PageDevices, TheEndGivesTheTerminalBackAndDrawsNothingAfter) {
  PageScreen screen;
  ScreenModel model;
  writeRow(model, 1, "A");
  screen.present(model);
  (void)takeLog(false);
  screen.end();
  EXPECT_NE(takeLog(false).find("\x1b[?25h"), std::string::npos);
  writeRow(model, 1, "B");
  screen.present(model);
  EXPECT_EQ(takeLog(false), "");
}

TEST_F(PageDevices, PaperTakesLineEndsAsTheyAreAndCharactersAsTheirGlyphs) {
  PaperDevice paper;
  const int handle = paper.open(PaperDevice::kPath);
  for (const int byte : {73, 68, 13, 10, 1, 130, 219}) {  // I D CR LF ☺ é █
    EXPECT_EQ(paper.writeByte(handle, static_cast<std::uint8_t>(byte)), 1);
  }
  paper.close(handle);
  EXPECT_EQ(takeLog(true), "ID\r\n\u263a\u00e9\u2588");
}

}  // namespace
}  // namespace torvanel
