// The question a page's beforeunload handler asks the user, shown over the
// page inside the control's own window (a browser window embedded in
// another process's window has no place for a dialog of its own):
// the page's message, "Stay on this page" (the default: Return, Escape) and
// "Leave this page".
//
// Main thread only. Owned by its WebKitView, which destroys it before its
// window; the widgets belong to the view's overlay and go with it.
#pragma once

#include <functional>
#include <string>

struct _GtkWidget;

class LeavePrompt {
 public:
  using Answer = std::function<void(bool leave)>;

  // Adds the (hidden) prompt to 'overlay'.
  explicit LeavePrompt(_GtkWidget* overlay);
  ~LeavePrompt();
  LeavePrompt(const LeavePrompt&) = delete;
  LeavePrompt& operator=(const LeavePrompt&) = delete;

  // Shows 'message' (UTF-8); 'answer' runs once when the user decides.
  void Ask(const std::string& message, Answer answer);
  // Hides the prompt without an answer.
  void Withdraw();
  bool Showing() const { return static_cast<bool>(m_answer); }

 private:
  void Decide(bool leave);
  static void OnStay(_GtkWidget*, void* self);
  static void OnLeave(_GtkWidget*, void* self);
  static int OnKey(_GtkWidget*, void* event, void* self);

  _GtkWidget* m_box = nullptr;
  _GtkWidget* m_message = nullptr;
  _GtkWidget* m_stay = nullptr;
  _GtkWidget* m_leave = nullptr;
  Answer m_answer;
};
