/*
 * Builds the beforeunload prompt from GTK widgets inside an overlay and routes the user's choice
 * to a stored callback. Ask fills in the message, shows the box and focuses Stay; each button, or
 * Escape, ends in Decide, which hides the box through Withdraw and then runs the callback once. A
 * non-empty m_answer is what marks the prompt as showing.
 */
#include "LeavePrompt.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "Tracer.h"

namespace {

constexpr const char* kStyle =
    ".vistra-leave-prompt { background-color: #ffffff; border: 1px solid #8a8a8a;"
    " border-radius: 4px; padding: 16px; }"
    ".vistra-leave-prompt .title { font-weight: bold; }";

void Style(GtkWidget* widget, const char* className) {
  // One CSS provider is made on first use and shared by every prompt in the process; it is never
  // freed.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    return css;
  }();
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(context, className);
}

}  // namespace

LeavePrompt::LeavePrompt(GtkWidget* overlay) {
  m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  Style(m_box, "vistra-leave-prompt");
  gtk_widget_set_halign(m_box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(m_box, GTK_ALIGN_CENTER);

  GtkWidget* title = gtk_label_new("Leave this page?");
  Style(title, "title");
  gtk_box_pack_start(GTK_BOX(m_box), title, FALSE, FALSE, 0);
  m_message = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(m_message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(m_message), 60);
  gtk_box_pack_start(GTK_BOX(m_box), m_message, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  m_stay = gtk_button_new_with_label("Stay on this page");
  m_leave = gtk_button_new_with_label("Leave this page");
  gtk_box_pack_start(GTK_BOX(buttons), m_stay, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), m_leave, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_box), buttons, FALSE, FALSE, 0);

  g_signal_connect(m_stay, "clicked", G_CALLBACK(OnStay), this);
  g_signal_connect(m_leave, "clicked", G_CALLBACK(OnLeave), this);
  g_signal_connect(m_box, "key-press-event", G_CALLBACK(OnKey), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_box);
  // Keeps the prompt hidden when the overlay is later shown with show_all; Ask lifts this before
  // showing it.
  gtk_widget_set_no_show_all(m_box, TRUE);
}

LeavePrompt::~LeavePrompt() {
  // The overlay owns the widgets; only the signals that point here must go.
  for (GtkWidget* widget : {m_box, m_stay, m_leave}) {
    // The handlers were connected with this object as their data, so removing them by data leaves
    // any other handlers on the widgets in place.
    g_signal_handlers_disconnect_by_data(widget, this);
  }
}

void LeavePrompt::Ask(const std::string& message, Answer answer) {
  LOG_INFO("LP -- a -- asking the user: %s", message.c_str());
  // An answer still pending from an earlier Ask is replaced and never runs.
  m_answer = std::move(answer);
  gtk_label_set_text(GTK_LABEL(m_message), message.c_str());
  gtk_widget_set_no_show_all(m_box, FALSE);
  gtk_widget_show_all(m_box);
  // Focus on Stay makes Return choose to stay.
  gtk_widget_grab_focus(m_stay);
}

void LeavePrompt::Withdraw() {
  // Clearing the callback is what makes Showing false.
  m_answer = nullptr;
  gtk_widget_hide(m_box);
  gtk_widget_set_no_show_all(m_box, TRUE);
}

void LeavePrompt::Decide(bool leave) {
  LOG_INFO("LP -- d -- the user chose to %s", leave ? "leave" : "stay");
  // Taken out first because Withdraw clears m_answer; the callback runs last, after the prompt is
  // hidden, so it may call Ask again or destroy the prompt without this method touching it
  // afterwards.
  Answer answer = std::move(m_answer);
  Withdraw();
  if (answer) answer(leave);
}

void LeavePrompt::OnStay(GtkWidget*, void* self) { static_cast<LeavePrompt*>(self)->Decide(false); }

void LeavePrompt::OnLeave(GtkWidget*, void* self) { static_cast<LeavePrompt*>(self)->Decide(true); }

int LeavePrompt::OnKey(GtkWidget*, void* event, void* self) {
  // Other keys return FALSE so GTK handles them as usual; Escape is consumed.
  if (reinterpret_cast<GdkEventKey*>(event)->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<LeavePrompt*>(self)->Decide(false);
  return TRUE;
}
