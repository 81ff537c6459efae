// Modal message boxes: a GtkMessageDialog owned by the window, with the caption as its title
// and the buttons of the type, whose default button follows the type's MB_DEFBUTTON* bits (so
// Enter answers No where No is the default). While it is open the loop goes on dispatching
// posted messages, as the platform's modal loops do. From another thread the box opens on the
// loop's thread and the caller waits for the answer.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/common/message_box.h"
#include "platform/gtk/window_internal.h"
#include "util/text.h"

namespace platform::gtk {

namespace {

constexpr UINT kIconMask = 0x000000F0;
constexpr UINT kIconError = 0x00000010;
constexpr UINT kIconWarning = 0x00000030;
constexpr UINT kTopMost = 0x00040000;

struct Button {
    const char* label;
    int32_t answer;
};

const char* LabelOf(int32_t answer) {
    switch (answer) {
        case IDCANCEL:
            return "取消";
        case IDYES:
            return "是";
        case IDNO:
            return "否";
        default:
            return "确定";
    }
}

std::vector<Button> ButtonsOf(UINT type) {
    std::vector<Button> buttons;
    for (const int32_t answer : common::MessageBoxAnswers(type)) {
        buttons.push_back(Button{LabelOf(answer), answer});
    }
    return buttons;
}

// What closing the box without a button answers; 0 when it cannot be closed that way.
int32_t CloseAnswer(const std::vector<Button>& buttons) {
    for (const Button& b : buttons) {
        if (b.answer == IDCANCEL) {
            return IDCANCEL;
        }
    }
    return buttons.size() == 1 ? buttons.front().answer : 0;
}

GtkMessageType MessageTypeOf(UINT type) {
    switch (type & kIconMask) {
        case MB_ICONQUESTION:
            return GTK_MESSAGE_QUESTION;
        case MB_ICONINFORMATION:
            return GTK_MESSAGE_INFO;
        case kIconWarning:
            return GTK_MESSAGE_WARNING;
        case kIconError:
            return GTK_MESSAGE_ERROR;
        default:
            return GTK_MESSAGE_OTHER;
    }
}

struct BoxState {
    bool done = false;
    bool destroyed = false;
    int32_t answer = 0;
    int32_t closeAnswer = 0;
};

struct CrossThreadBox {
    HWND window;
    std::wstring text;
    std::wstring caption;
    UINT type;
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    int32_t answer = 0;
};

}  // namespace

int32_t GtkWindowSystem::RunMessageBox(HWND window, const std::wstring& text,
                                       const std::wstring& caption, UINT type) {
    const std::vector<Button> buttons = ButtonsOf(type);
    const size_t defaultIndex = common::MessageBoxDefaultIndex(type);
    if (std::this_thread::get_id() != m_loopThread) {
        auto request = std::make_shared<CrossThreadBox>();
        request->window = window;
        request->text = text;
        request->caption = caption;
        request->type = type;
        auto* held = new std::shared_ptr<CrossThreadBox>(request);
        // An idle source of the loop's context runs on the loop's thread, whichever thread
        // iterates nothing at the moment (g_main_context_invoke could run it right here).
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) {
                auto& box = *static_cast<std::shared_ptr<CrossThreadBox>*>(data);
                GtkWindowSystem* system = GtkWindowSystem::Instance();
                const int32_t answer =
                    system ? system->RunMessageBox(box->window, box->text, box->caption, box->type)
                           : 0;
                std::lock_guard<std::mutex> guard(box->lock);
                box->answer = answer;
                box->done = true;
                box->answered.notify_all();
                return gboolean{G_SOURCE_REMOVE};
            },
            held,
            [](gpointer data) { delete static_cast<std::shared_ptr<CrossThreadBox>*>(data); });
        g_source_attach(source, m_context);
        g_source_unref(source);
        std::unique_lock<std::mutex> guard(request->lock);
        request->answered.wait(guard, [&] { return request->done; });
        return request->answer;
    }

    WindowRecord* owner = Find(window);
    GtkWindow* parent = owner && owner->top ? GTK_WINDOW(owner->top) : nullptr;
    const std::string message = WideToUtf8(text);
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageTypeOf(type),
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    g_object_ref_sink(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), WideToUtf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), parent && owner->mapped
                                                    ? GTK_WIN_POS_CENTER_ON_PARENT
                                                    : GTK_WIN_POS_CENTER);
    if ((type & kTopMost) || (owner && (owner->exStyle & WS_EX_TOPMOST))) {
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    }
    for (const Button& b : buttons) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.answer);
    }
    const int32_t defaultAnswer = buttons[defaultIndex].answer;
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultAnswer);
    // Enter presses the focused button, so the default button takes the focus.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultAnswer)) {
        gtk_widget_grab_focus(button);
    }

    BoxState state;
    state.closeAnswer = CloseAnswer(buttons);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         auto* s = static_cast<BoxState*>(data);
                         if (response > 0) {
                             s->answer = response;
                             s->done = true;
                         } else if (s->closeAnswer != 0) {
                             s->answer = s->closeAnswer;
                             s->done = true;
                         }
                     }),
                     &state);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* s = static_cast<BoxState*>(data);
                         s->destroyed = true;
                         s->done = true;
                     }),
                     &state);
    gtk_window_present(GTK_WINDOW(dialog));
    RunModal([&state] { return state.done; });
    g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         &state);
    if (!state.destroyed) {
        gtk_widget_destroy(dialog);
    }
    g_object_unref(dialog);
    return state.answer != 0 ? state.answer : defaultAnswer;
}

}  // namespace platform::gtk
