// The Options dialog: thirteen pages over one tab control; every page's controls live in
// the dialog and the program shows one page at a time.
#pragma once

#define IDD_OPTIONS 500
#define IDC_OPT_TABS 501

// Playback
#define IDC_OPT_DEVICE 502
#define IDC_OPT_ALLOW_AMPLIFY 503
#define IDC_OPT_REMEMBER_STATE 504
#define IDC_OPT_REMEMBER_POS 505
#define IDC_OPT_VOLUME_STEP 506
#define IDC_OPT_SHOW_TITLE 507
#define IDC_OPT_BRING_TO_FRONT 531
#define IDC_OPT_LOAD_FOLDER 532
#define IDC_OPT_MINIMIZE_TO_TRAY 539
#define IDC_OPT_REGISTER_TYPES 548
#define IDC_OPT_AUTO_ADVANCE 901
#define IDC_OPT_REWIND 902
#define IDC_OPT_REWIND_LABEL 903
#define IDC_OPT_PLAYLIST_FOLLOW 904
#define IDC_OPT_CHECK_UPDATES 998
#define IDC_OPT_MULTIPLE_INSTANCES 999
#define IDC_OPT_LANGUAGE 1310
#define IDC_OPT_LANGUAGE_LABEL 1311

// Recording
#define IDC_OPT_RECORDING_PATH 830
#define IDC_OPT_RECORDING_BROWSE 831
#define IDC_OPT_RECORDING_TEMPLATE 832
#define IDC_OPT_RECORDING_FORMAT 833
#define IDC_OPT_RECORDING_BITRATE 834

// Downloads
#define IDC_OPT_DOWNLOADS_PATH 980
#define IDC_OPT_DOWNLOADS_BROWSE 981
#define IDC_OPT_ORGANIZE_BY_FEED 982

// Speech
#define IDC_OPT_SPEAK_TRACK 840
#define IDC_OPT_SPEAK_VOLUME 841
#define IDC_OPT_SPEAK_EFFECT 842

// Movement: the seek units in their table's order, then the chapter unit.
#define IDC_OPT_SEEK_1S 510
#define IDC_OPT_SEEK_5S 511
#define IDC_OPT_SEEK_10S 512
#define IDC_OPT_SEEK_30S 513
#define IDC_OPT_SEEK_1M 514
#define IDC_OPT_SEEK_5M 515
#define IDC_OPT_SEEK_10M 516
#define IDC_OPT_SEEK_30M 545
#define IDC_OPT_SEEK_1H 546
#define IDC_OPT_SEEK_1T 517
#define IDC_OPT_SEEK_5T 518
#define IDC_OPT_SEEK_10T 519
#define IDC_OPT_CHAPTER_SEEK 900

// Global Hotkeys
#define IDC_OPT_HOTKEYS_ENABLED 544
#define IDC_OPT_HOTKEY_LIST 540
#define IDC_OPT_HOTKEY_ADD 541
#define IDC_OPT_HOTKEY_EDIT 542
#define IDC_OPT_HOTKEY_REMOVE 543
#define IDC_OPT_HOTKEY_LIST_LABEL 1045

// Effects
#define IDC_OPT_EFFECT_VOLUME 550
#define IDC_OPT_EFFECT_PITCH 551
#define IDC_OPT_EFFECT_TEMPO 552
#define IDC_OPT_EFFECT_RATE 553
#define IDC_OPT_RATE_STEP 554
#define IDC_OPT_REVERB 560
#define IDC_OPT_ECHO 561
#define IDC_OPT_EQ 562
#define IDC_OPT_COMPRESSOR 563
#define IDC_OPT_STEREO_WIDTH 564
#define IDC_OPT_CENTER_CANCEL 565
#define IDC_OPT_SPATIAL 566
#define IDC_OPT_CONVOLUTION 920
#define IDC_OPT_IR_FILE 921
#define IDC_OPT_IR_CHOOSE 922

// Advanced
#define IDC_OPT_BUFFER 570
#define IDC_OPT_UPDATE_PERIOD 571
#define IDC_OPT_TEMPO_ALGORITHM 572
#define IDC_OPT_EQ_BASS 573
#define IDC_OPT_EQ_MID 574
#define IDC_OPT_EQ_TREBLE 575
#define IDC_OPT_LEGACY_VOLUME 576
#define IDC_OPT_BATCH_DELAY 577
#define IDC_OPT_RESET_ORDER 578

// YouTube
#define IDC_OPT_API_KEY 762

// SoundTouch
#define IDC_OPT_ST_ANTI_ALIAS 580
#define IDC_OPT_ST_AA_LENGTH 581
#define IDC_OPT_ST_QUICK 582
#define IDC_OPT_ST_SEQUENCE 583
#define IDC_OPT_ST_SEEK_WINDOW 584
#define IDC_OPT_ST_OVERLAP 585
#define IDC_OPT_ST_PREVENT_CLICK 586
#define IDC_OPT_ST_ALGORITHM 587

// Speedy, Signalsmith, MIDI
#define IDC_OPT_SPEEDY_NONLINEAR 610
#define IDC_OPT_SS_PRESET 615
#define IDC_OPT_SS_TONALITY 616
#define IDC_OPT_SOUNDFONT 620
#define IDC_OPT_SOUNDFONT_BROWSE 621
#define IDC_OPT_MAX_VOICES 622
#define IDC_OPT_SINC 623

constexpr int kOptionsPageCount = 13;

// The controls of each page, labels included, in the dialog's order; 0 ends a page.
extern const int* const g_options_page_controls[kOptionsPageCount];

void register_options_dialog();
