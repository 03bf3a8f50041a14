// The Internet Radio dialog and the Add Radio Station dialog (also Edit Station).
#pragma once

#define IDD_RADIO 850
#define IDC_RADIO_TABS 851
#define IDC_RADIO_FAVORITES 852
#define IDC_RADIO_ADD 853
#define IDC_RADIO_IMPORT 854
#define IDC_RADIO_QUERY 855
#define IDC_RADIO_SEARCH 856
#define IDC_RADIO_RESULTS 857
#define IDC_RADIO_ADD_RESULT 858
#define IDC_RADIO_SOURCE 859
#define IDC_RADIO_EXPORT 863
#ifndef IDC_RADIO_COUNTRY
#define IDC_RADIO_COUNTRY 864
#endif
#define IDC_RADIO_COUNTRY_LABEL 865
#define IDC_RADIO_STATIONS_LABEL 866
// The key hints of the two pages, in one place: each shows with its own page.
#define IDC_RADIO_FAVORITES_HINT 867
#define IDC_RADIO_SEARCH_HINT 868

#define IDD_ADD_STATION 860
#define IDC_STATION_NAME 861
#define IDC_STATION_URL 862

void register_radio_dialogs();
