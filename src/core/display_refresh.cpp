#include "core/display_refresh.h"

namespace {

DisplayRefresher g_status_bar_refresher = nullptr;
DisplayRefresher g_window_title_refresher = nullptr;

}  // namespace

void set_display_refreshers(DisplayRefresher status_bar, DisplayRefresher window_title) {
  g_status_bar_refresher = status_bar;
  g_window_title_refresher = window_title;
}

void refresh_status_bar() {
  if (g_status_bar_refresher) g_status_bar_refresher();
}

void refresh_window_title() {
  if (g_window_title_refresher) g_window_title_refresher();
}
