// Resource and control identifiers shared by the .rc file and the code.
#pragma once

#define IDD_MAIN 101
#define IDD_PREVIEW 102
#define IDI_APP 103

#define IDC_PATH 1000
#define IDC_BROWSE 1001
#define IDC_SAVE 1002
#define IDC_EXIT 1003
#define IDC_HUE 1004
#define IDC_HUE_VALUE 1005
#define IDC_UPDATE 1006
#define IDC_SAT 1007
#define IDC_SAT_VALUE 1008
#define IDC_VAL 1009
#define IDC_VAL_VALUE 1010
#define IDC_HSV_ENABLE 1011
