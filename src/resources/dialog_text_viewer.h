// The text viewer's template (its ids are in resource_ids.h, for the core's viewer).
#pragma once

void register_text_viewer_dialog();
