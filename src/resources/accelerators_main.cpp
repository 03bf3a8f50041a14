// The main window's accelerator table: every entry a virtual key with exact modifiers.
#include "resources/resources.h"
#include "resources/resource_ids.h"

#include "platform/win32/win32_accel.h"

namespace {

constexpr BYTE V = FVIRTKEY;
constexpr BYTE CTRL = FVIRTKEY | FCONTROL;
constexpr BYTE SHIFT = FVIRTKEY | FSHIFT;
constexpr BYTE CTRL_SHIFT = FVIRTKEY | FCONTROL | FSHIFT;

const std::vector<ACCEL> kMainAccelerators = {
    {CTRL, 'O', 101},          {CTRL_SHIFT, 'O', 110},       {CTRL, 'P', 111},
    {CTRL, 'U', 104},          {CTRL, 'Y', 105},             {CTRL, 'R', 107},
    {CTRL, 'D', 113},          {CTRL_SHIFT, 'P', 940},       {CTRL, 'S', 108},
    {CTRL, 'H', 106},          {CTRL_SHIFT, 'H', 990},       {CTRL, VK_OEM_COMMA, 103},
    {V, VK_SPACE, 201},        {V, VK_LEFT, 205},            {V, VK_RIGHT, 206},
    {V, VK_UP, 232},           {V, VK_DOWN, 233},            {CTRL, VK_UP, 207},
    {CTRL, VK_DOWN, 208},      {V, VK_OEM_COMMA, 220},       {V, VK_OEM_PERIOD, 221},
    {CTRL_SHIFT, 'E', 209},    {CTRL_SHIFT, 'R', 210},       {CTRL_SHIFT, 'T', 211},
    {V, 'Z', 203},             {V, 'X', 212},                {V, 'C', 213},
    {V, 'V', 202},             {V, 'B', 204},                {V, 'H', 215},
    {V, 'E', 219},             {V, 'P', 238},                {V, VK_HOME, 216},
    {V, 'J', 217},             {V, 'M', 800},                {CTRL, 'M', 801},
    {V, 'R', 820},             {V, 'U', 218},                {V, VK_OEM_4, 230},
    {V, VK_OEM_6, 231},        {V, VK_BACK, 234},            {CTRL, VK_HOME, 235},
    {CTRL, VK_END, 236},       {V, 'A', 237},                {CTRL_SHIFT, 'A', 1240},
    {V, VK_F11, 1200},         {CTRL_SHIFT, 'S', 1280},      {CTRL, '1', 240},
    {CTRL, '2', 241},          {CTRL, '3', 242},             {CTRL, '4', 243},
    {CTRL, '5', 244},          {CTRL, '6', 245},             {CTRL, '7', 246},
    {CTRL, '8', 247},          {CTRL, '9', 248},             {CTRL, '0', 249},
    {CTRL, VK_OEM_MINUS, 252}, {CTRL, VK_OEM_PLUS, 251},     {V, '1', 261},
    {V, '2', 262},             {V, '3', 263},                {V, '4', 264},
    {V, '5', 265},             {V, '6', 266},                {V, '7', 267},
    {V, '8', 268},             {V, '9', 269},                {V, '0', 260},
    {SHIFT, '1', 270},         {SHIFT, '2', 271},            {SHIFT, '3', 272},
    {SHIFT, '4', 273},         {SHIFT, '5', 274},            {SHIFT, '6', 275},
    {SHIFT, '7', 276},         {SHIFT, '8', 277},            {SHIFT, '9', 278},
    {SHIFT, '0', 279},
};

}  // namespace

const std::vector<ACCEL>& main_accelerator_table() { return kMainAccelerators; }

void register_main_accelerators() { register_accelerator_table(IDR_MAIN_ACCELERATORS, &kMainAccelerators); }
