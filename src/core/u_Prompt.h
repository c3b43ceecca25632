#pragma once
// How the core asks the user: message boxes in the program, a script of
// answers in tests.

#include <deque>
#include <string>
#include <vector>

namespace kv {

enum class TPromptButton { Ok, Cancel, Yes, No };

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // Information box with an OK button.
    virtual void Info(const std::string& text, const std::string& caption = "提示") = 0;
    virtual void Warning(const std::string& text, const std::string& caption = "警告") = 0;
    // Question with OK and Cancel.
    virtual TPromptButton OkCancel(const std::string& text, const std::string& caption = "提示") = 0;
    // Question with Yes, No and Cancel.
    virtual TPromptButton YesNoCancel(const std::string& text, const std::string& caption = "提示") = 0;
    // Question with Yes and No; `noByDefault` preselects No.
    virtual TPromptButton YesNo(const std::string& text, const std::string& caption = "提示",
                                bool noByDefault = false) = 0;
};

// Answers from a list given in advance; records every message shown.
class TScriptedPrompt : public IUserPrompt {
public:
    struct TShown {
        std::string kind, text, caption;
    };
    explicit TScriptedPrompt(std::deque<TPromptButton> answers = {}) : answers_(std::move(answers)) {}

    void Info(const std::string& text, const std::string& caption) override;
    void Warning(const std::string& text, const std::string& caption) override;
    TPromptButton OkCancel(const std::string& text, const std::string& caption) override;
    TPromptButton YesNoCancel(const std::string& text, const std::string& caption) override;
    TPromptButton YesNo(const std::string& text, const std::string& caption, bool noByDefault) override;

    const std::vector<TShown>& Shown() const { return shown_; }
    void Answer(TPromptButton b) { answers_.push_back(b); }

private:
    // The next scripted answer; Cancel (or No) when the script has run out.
    TPromptButton Next(TPromptButton fallback);
    std::deque<TPromptButton> answers_;
    std::vector<TShown> shown_;
};

// A prompt implementation `Impl` behind a wider prompt interface `I` (one
// derived from IUserPrompt): the message boxes go to `Impl`.
template <class Impl, class I>
class TPromptFor : public Impl, public I {
public:
    using Impl::Impl;
    void Info(const std::string& t, const std::string& c = "提示") override { Impl::Info(t, c); }
    void Warning(const std::string& t, const std::string& c = "警告") override { Impl::Warning(t, c); }
    TPromptButton OkCancel(const std::string& t, const std::string& c = "提示") override {
        return Impl::OkCancel(t, c);
    }
    TPromptButton YesNoCancel(const std::string& t, const std::string& c = "提示") override {
        return Impl::YesNoCancel(t, c);
    }
    TPromptButton YesNo(const std::string& t, const std::string& c = "提示", bool noByDefault = false) override {
        return Impl::YesNo(t, c, noByDefault);
    }
};

template <class I>
using TScriptedPromptFor = TPromptFor<TScriptedPrompt, I>;

// The progress window of long operations: a text and a bar.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void Open(const std::string& text, int maximum) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void StepBy(int delta) = 0;
    virtual void Close() = 0;
};

// Shows nothing; remembers the texts (tests and the command line).
class TSilentProgress : public IProgressWindow {
public:
    void Open(const std::string& text, int) override { texts.push_back(text); }
    void SetText(const std::string& text) override { texts.push_back(text); }
    void StepBy(int) override {}
    void Close() override { closed = true; }
    std::vector<std::string> texts;
    bool closed = false;
};

} // namespace kv
