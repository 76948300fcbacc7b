// The system's text input: on and off, and what an input method composes
// reaching the window with the keyboard.

#include "NativeWindowFixture.h"

#include "platform/TextInput.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace native_window_test {

TEST_F(NativeWindowTest, TextInputTurnsOnAndOffAndACompositionReachesTheKeyWindow)
{
    EventRecorder events;
    platform::NativeWindowOptions options;
    options.width = 120;
    options.height = 80;
    auto window = makeWindow(options, events);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(focus(*window));

    platform::startTextInput();
    EXPECT_TRUE(platform::isTextInputOn());
    platform::setTextInputRect({10, 20, 60, 36});

    // As an input method's composition arrives from SDL.
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    editing.edit.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
    std::strcpy(editing.edit.text, "kana");
    editing.edit.start = 2;
    editing.edit.length = 1;
    const size_t start = events.events.size();
    ASSERT_EQ(SDL_PushEvent(&editing), 1);
    ASSERT_TRUE(pumpUntil([&] { return events.find(platform::NativeEventType::kComposition, start) != nullptr; }));
    const platform::NativeEvent& composed = *events.find(platform::NativeEventType::kComposition, start);
    EXPECT_STREQ(composed.text, "kana");
    EXPECT_EQ(composed.x, 2);
    EXPECT_EQ(composed.y, 1);

    platform::stopTextInput();
    EXPECT_FALSE(platform::isTextInputOn());
}

} // namespace native_window_test
