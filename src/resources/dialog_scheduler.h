// The Scheduler dialog and the Add/Edit Scheduled Event form.
#pragma once

// The list dialog's ids run from 870 to 873, just below the event form's range.
#define IDD_SCHEDULER 870
#define IDC_SCHEDULER_LIST 871
#define IDC_SCHEDULER_ADD 872
#define IDC_SCHEDULER_EDIT 873

// The form's ids fill 881 to 892. Each must stay distinct within its template and apart from IDOK
// and IDCANCEL.
#define IDD_SCHEDULED_EVENT 880
#define IDC_EVENT_NAME 881
#define IDC_EVENT_ACTION 882
#define IDC_EVENT_SOURCE 883
#define IDC_EVENT_FILE 884
#define IDC_EVENT_BROWSE 885
#define IDC_EVENT_RADIO 886
#define IDC_EVENT_DATE 887
#define IDC_EVENT_TIME 888
#define IDC_EVENT_REPEAT 889
#define IDC_EVENT_ENABLED 890
#define IDC_EVENT_DURATION 891
#define IDC_EVENT_STOP 892

void register_scheduler_dialogs();
