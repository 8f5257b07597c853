// The front end's windows as the recording fake keeps them: forms with the
// texts of their controls, and every text set, box shown, modal show and
// close recorded in order. Records: SetTitle(title), CreateForm(form),
// SetCaption(form, text), SetText(form, control, text), Run, ProcessMessages,
// ShowModal(form), Close(form), MessageBox(body, caption, type) for the plain
// box (type 0) and the error box (type 16) alike; forms and controls by
// their design names. Header only.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "front_end/forms/FrontUi.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeFrontUi : public front_end::forms::FrontUi {
 public:
  explicit FakeFrontUi(Recorder& recorder) : recorder_(recorder) {}

  // Called inside Run, ShowModal and ProcessMessages: what the user does
  // while those wait (press a button, ...).
  std::function<void()> on_run;
  std::function<void()> on_show_modal;
  std::function<void()> on_process_messages;

  // A press of a control, as the window layer reports it.
  void Click(const std::string& form, const std::string& control) {
    FormState& state = Find(form);
    state.on_click(ControlIndex(state, control));
  }
  std::string Text(const std::string& form, const std::string& control) {
    FormState& state = Find(form);
    return state.texts[static_cast<std::size_t>(ControlIndex(state, control))];
  }
  std::string Caption(const std::string& form) { return Find(form).caption; }
  std::string title() const { return title_; }
  bool Closed(const std::string& form) { return Find(form).closed; }
  // Whether the application has ended (its main form closed).
  bool Terminated() const { return !forms_.empty() && forms_.front().closed; }

  void SetTitle(platform::TextView title) override {
    title_ = title;
    recorder_.Note("SetTitle", {title_});
  }
  platform::WindowHandle CreateForm(const front_end::forms::FormDesign& design,
                                    std::function<void(int control)> on_click) override {
    FormState state{&design, std::move(on_click), {}, design.caption, false};
    for (const auto& control : design.controls) state.texts.emplace_back(control.text);
    forms_.push_back(std::move(state));
    recorder_.Note("CreateForm", {design.name});
    return platform::WindowHandle{forms_.size()};
  }
  void Run() override {
    recorder_.Note("Run", {});
    if (on_run) on_run();
  }
  bool ProcessMessages() override {
    recorder_.Note("ProcessMessages", {});
    if (on_process_messages) on_process_messages();
    return !Terminated();
  }
  void SetCaption(platform::WindowHandle form, platform::TextView text) override {
    FormState& state = Find(form);
    state.caption = text;
    recorder_.Note("SetCaption", {state.design->name, state.caption});
  }
  void SetText(platform::WindowHandle form, int control, platform::TextView text) override {
    FormState& state = Find(form);
    state.texts.at(static_cast<std::size_t>(control)) = text;
    recorder_.Note("SetText", {state.design->name, state.design->controls[static_cast<std::size_t>(control)].name,
                               std::string(text)});
  }
  platform::Text GetText(platform::WindowHandle form, int control) override {
    return Find(form).texts.at(static_cast<std::size_t>(control));
  }
  void ShowModal(platform::WindowHandle form) override {
    FormState& state = Find(form);
    recorder_.Note("ShowModal", {state.design->name});
    if (Terminated()) return;
    state.closed = false;
    if (on_show_modal) on_show_modal();
  }
  void Close(platform::WindowHandle form) override {
    FormState& state = Find(form);
    state.closed = true;
    recorder_.Note("Close", {state.design->name});
  }
  void MessageBox(platform::TextView text) override {
    recorder_.Note("MessageBox", {std::string(text), title_, std::to_string(front_end::forms::kBoxOk)});
  }
  void ErrorBox(platform::TextView text) override {
    recorder_.Note("MessageBox", {std::string(text), title_, std::to_string(front_end::forms::kBoxIconStop)});
  }

 private:
  struct FormState {
    const front_end::forms::FormDesign* design;
    std::function<void(int)> on_click;
    std::vector<std::string> texts;
    std::string caption;
    bool closed;
  };
  FormState& Find(platform::WindowHandle form) { return forms_.at(form.value - 1); }
  FormState& Find(const std::string& name) {
    for (auto& state : forms_) {
      if (name == state.design->name) return state;
    }
    throw std::logic_error("no form " + name);
  }
  static int ControlIndex(const FormState& state, const std::string& name) {
    for (std::size_t i = 0; i < state.design->controls.size(); ++i) {
      if (name == state.design->controls[i].name) return static_cast<int>(i);
    }
    throw std::logic_error("no control " + name);
  }

  Recorder& recorder_;
  std::vector<FormState> forms_;  // handle n is forms_[n - 1]
  std::string title_;
};

}  // namespace fake
