#include "rev_params.h"

namespace qelmar {

const ParamRow kRevParams[kRevParamCount] = {
    {"Size", 1.0, 40.0, false, 18.0, " m", 1},  // 0
    {"Decay", 0.2, 12.0, true, 2.5, " s", 2},  // 1
    {"Pre-delay", 0.0, 200.0, false, 20.0, " ms", 0},  // 2
    {"Diffusion", 0.0, 100.0, false, 60.0, " %", 0},  // 3
    {"Damping", 1000.0, 20000.0, true, 6000.0, " Hz", 0},  // 4
    {"HPF", 20.0, 1000.0, true, 60.0, " Hz", 0},  // 5
    {"LPF", 2000.0, 20000.0, true, 12000.0, " Hz", 0},  // 6
    {"Width", 0.0, 200.0, false, 100.0, " %", 0},  // 7
    {"Early", 0.0, 100.0, false, 40.0, " %", 0},  // 8
    {"Mod", 0.0, 1.0, false, 0.3, "", 2},  // 9
    {"Wet", 0.0, 100.0, false, 30.0, " %", 0},  // 10
    {"Dry", 0.0, 100.0, false, 100.0, " %", 0},  // 11
    {"Bypass", 0.0, 1.0, false, 0.0, "", 0},  // 12
    {"Tail", -120.0, 0.0, false, -120.0, " dB", 1},  // 13
    {"Space", 0.0, 100.0, false, 50.0, " %", 0},  // 14
    {"Room Model", 0.0, 13.0, false, 4.0, "", 0},  // 15
    {"Decay Rate", 25.0, 400.0, false, 100.0, " %", 0},  // 16
    {"Style", 0.0, 2.0, false, 0.0, "", 0},  // 17
    {"Thickness", 0.0, 100.0, false, 50.0, " %", 0},  // 18
    {"Distance", 0.0, 100.0, false, 30.0, " %", 0},  // 19
    {"Brightness", 0.0, 100.0, false, 50.0, " %", 0},  // 20
    {"Character", 0.0, 100.0, false, 50.0, " %", 0},  // 21
    {"Mix", 0.0, 100.0, false, 30.0, " %", 0},  // 22
    {"Predelay Sync", 0.0, 4.0, false, 0.0, "", 0},  // 23
    {"Predelay Offset", 50.0, 200.0, false, 100.0, " %", 0},  // 24
    {"Ducking", 0.0, 100.0, false, 0.0, " %", 0},  // 25
    {"Auto Gate", 0.0, 1.0, false, 0.0, "", 0},  // 26
    {"Gate Hold", 20.0, 2000.0, false, 200.0, " ms", 0},  // 27
    {"Gate Sync", 0.0, 4.0, false, 0.0, "", 0},  // 28
    {"Freeze", 0.0, 1.0, false, 0.0, "", 0},  // 29
    {"Lock Mix", 0.0, 1.0, false, 0.0, "", 0},  // 30
    {"BPM", 20.0, 300.0, false, 120.0, "", 0},  // 31
    {"Decay EQ 1 On", 0.0, 1.0, false, 0.0, "", 0},  // 32
    {"Decay EQ 1 Type", 0.0, 3.0, false, 0.0, "", 0},  // 33
    {"Decay EQ 1 Freq", 20.0, 20000.0, true, 80.0, " Hz", 0},  // 34
    {"Decay EQ 1 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 35
    {"Decay EQ 1 Q", 0.3, 8.0, true, 1.0, "", 2},  // 36
    {"Decay EQ 2 On", 0.0, 1.0, false, 0.0, "", 0},  // 37
    {"Decay EQ 2 Type", 0.0, 3.0, false, 0.0, "", 0},  // 38
    {"Decay EQ 2 Freq", 20.0, 20000.0, true, 250.0, " Hz", 0},  // 39
    {"Decay EQ 2 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 40
    {"Decay EQ 2 Q", 0.3, 8.0, true, 1.0, "", 2},  // 41
    {"Decay EQ 3 On", 0.0, 1.0, false, 0.0, "", 0},  // 42
    {"Decay EQ 3 Type", 0.0, 3.0, false, 0.0, "", 0},  // 43
    {"Decay EQ 3 Freq", 20.0, 20000.0, true, 1000.0, " Hz", 0},  // 44
    {"Decay EQ 3 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 45
    {"Decay EQ 3 Q", 0.3, 8.0, true, 1.0, "", 2},  // 46
    {"Decay EQ 4 On", 0.0, 1.0, false, 0.0, "", 0},  // 47
    {"Decay EQ 4 Type", 0.0, 3.0, false, 0.0, "", 0},  // 48
    {"Decay EQ 4 Freq", 20.0, 20000.0, true, 3000.0, " Hz", 0},  // 49
    {"Decay EQ 4 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 50
    {"Decay EQ 4 Q", 0.3, 8.0, true, 1.0, "", 2},  // 51
    {"Decay EQ 5 On", 0.0, 1.0, false, 0.0, "", 0},  // 52
    {"Decay EQ 5 Type", 0.0, 3.0, false, 0.0, "", 0},  // 53
    {"Decay EQ 5 Freq", 20.0, 20000.0, true, 8000.0, " Hz", 0},  // 54
    {"Decay EQ 5 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 55
    {"Decay EQ 5 Q", 0.3, 8.0, true, 1.0, "", 2},  // 56
    {"Decay EQ 6 On", 0.0, 1.0, false, 0.0, "", 0},  // 57
    {"Decay EQ 6 Type", 0.0, 3.0, false, 0.0, "", 0},  // 58
    {"Decay EQ 6 Freq", 20.0, 20000.0, true, 14000.0, " Hz", 0},  // 59
    {"Decay EQ 6 Gain", -100.0, 100.0, false, 0.0, " %", 0},  // 60
    {"Decay EQ 6 Q", 0.3, 8.0, true, 1.0, "", 2},  // 61
    {"Post EQ 1 On", 0.0, 1.0, false, 0.0, "", 0},  // 62
    {"Post EQ 1 Type", 0.0, 3.0, false, 0.0, "", 0},  // 63
    {"Post EQ 1 Freq", 20.0, 20000.0, true, 80.0, " Hz", 0},  // 64
    {"Post EQ 1 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 65
    {"Post EQ 1 Q", 0.3, 8.0, true, 1.0, "", 2},  // 66
    {"Post EQ 2 On", 0.0, 1.0, false, 0.0, "", 0},  // 67
    {"Post EQ 2 Type", 0.0, 3.0, false, 0.0, "", 0},  // 68
    {"Post EQ 2 Freq", 20.0, 20000.0, true, 250.0, " Hz", 0},  // 69
    {"Post EQ 2 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 70
    {"Post EQ 2 Q", 0.3, 8.0, true, 1.0, "", 2},  // 71
    {"Post EQ 3 On", 0.0, 1.0, false, 0.0, "", 0},  // 72
    {"Post EQ 3 Type", 0.0, 3.0, false, 0.0, "", 0},  // 73
    {"Post EQ 3 Freq", 20.0, 20000.0, true, 1000.0, " Hz", 0},  // 74
    {"Post EQ 3 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 75
    {"Post EQ 3 Q", 0.3, 8.0, true, 1.0, "", 2},  // 76
    {"Post EQ 4 On", 0.0, 1.0, false, 0.0, "", 0},  // 77
    {"Post EQ 4 Type", 0.0, 3.0, false, 0.0, "", 0},  // 78
    {"Post EQ 4 Freq", 20.0, 20000.0, true, 3000.0, " Hz", 0},  // 79
    {"Post EQ 4 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 80
    {"Post EQ 4 Q", 0.3, 8.0, true, 1.0, "", 2},  // 81
    {"Post EQ 5 On", 0.0, 1.0, false, 0.0, "", 0},  // 82
    {"Post EQ 5 Type", 0.0, 3.0, false, 0.0, "", 0},  // 83
    {"Post EQ 5 Freq", 20.0, 20000.0, true, 8000.0, " Hz", 0},  // 84
    {"Post EQ 5 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 85
    {"Post EQ 5 Q", 0.3, 8.0, true, 1.0, "", 2},  // 86
    {"Post EQ 6 On", 0.0, 1.0, false, 0.0, "", 0},  // 87
    {"Post EQ 6 Type", 0.0, 3.0, false, 0.0, "", 0},  // 88
    {"Post EQ 6 Freq", 20.0, 20000.0, true, 14000.0, " Hz", 0},  // 89
    {"Post EQ 6 Gain", -24.0, 24.0, false, 0.0, " dB", 1},  // 90
    {"Post EQ 6 Q", 0.3, 8.0, true, 1.0, "", 2},  // 91
    {"View", 0.0, 1.0, false, 1.0, "", 0},  // 92
    {"Range 30 dB", 0.0, 1.0, false, 0.0, "", 0},  // 93
    {"MIDI Learn", 0.0, 1.0, false, 0.0, "", 0},  // 94
    {"Input Level", -90.0, 6.0, false, -90.0, " dB", 1},  // 95
    {"Output Level", -90.0, 6.0, false, -90.0, " dB", 1},  // 96
    {"Spec 1", 0.0, 1.0, false, 0.0, "", 3},  // 97
    {"Spec 2", 0.0, 1.0, false, 0.0, "", 3},  // 98
    {"Spec 3", 0.0, 1.0, false, 0.0, "", 3},  // 99
    {"Spec 4", 0.0, 1.0, false, 0.0, "", 3},  // 100
    {"Spec 5", 0.0, 1.0, false, 0.0, "", 3},  // 101
    {"Spec 6", 0.0, 1.0, false, 0.0, "", 3},  // 102
    {"Spec 7", 0.0, 1.0, false, 0.0, "", 3},  // 103
    {"Spec 8", 0.0, 1.0, false, 0.0, "", 3},  // 104
    {"Spec 9", 0.0, 1.0, false, 0.0, "", 3},  // 105
    {"Spec 10", 0.0, 1.0, false, 0.0, "", 3},  // 106
    {"Spec 11", 0.0, 1.0, false, 0.0, "", 3},  // 107
    {"Spec 12", 0.0, 1.0, false, 0.0, "", 3},  // 108
    {"Spec 13", 0.0, 1.0, false, 0.0, "", 3},  // 109
    {"Spec 14", 0.0, 1.0, false, 0.0, "", 3},  // 110
    {"Spec 15", 0.0, 1.0, false, 0.0, "", 3},  // 111
    {"Spec 16", 0.0, 1.0, false, 0.0, "", 3},  // 112
    {"Spec 17", 0.0, 1.0, false, 0.0, "", 3},  // 113
    {"Spec 18", 0.0, 1.0, false, 0.0, "", 3},  // 114
    {"Spec 19", 0.0, 1.0, false, 0.0, "", 3},  // 115
    {"Spec 20", 0.0, 1.0, false, 0.0, "", 3},  // 116
    {"Spec 21", 0.0, 1.0, false, 0.0, "", 3},  // 117
    {"Spec 22", 0.0, 1.0, false, 0.0, "", 3},  // 118
    {"Spec 23", 0.0, 1.0, false, 0.0, "", 3},  // 119
    {"Spec 24", 0.0, 1.0, false, 0.0, "", 3},  // 120
    {"Spec 25", 0.0, 1.0, false, 0.0, "", 3},  // 121
    {"Spec 26", 0.0, 1.0, false, 0.0, "", 3},  // 122
    {"Spec 27", 0.0, 1.0, false, 0.0, "", 3},  // 123
    {"Spec 28", 0.0, 1.0, false, 0.0, "", 3},  // 124
    {"Spec 29", 0.0, 1.0, false, 0.0, "", 3},  // 125
    {"Spec 30", 0.0, 1.0, false, 0.0, "", 3},  // 126
    {"Spec 31", 0.0, 1.0, false, 0.0, "", 3},  // 127
    {"Spec 32", 0.0, 1.0, false, 0.0, "", 3},  // 128
    {"Spec 33", 0.0, 1.0, false, 0.0, "", 3},  // 129
    {"Spec 34", 0.0, 1.0, false, 0.0, "", 3},  // 130
    {"Spec 35", 0.0, 1.0, false, 0.0, "", 3},  // 131
    {"Spec 36", 0.0, 1.0, false, 0.0, "", 3},  // 132
    {"Spec 37", 0.0, 1.0, false, 0.0, "", 3},  // 133
    {"Spec 38", 0.0, 1.0, false, 0.0, "", 3},  // 134
    {"Spec 39", 0.0, 1.0, false, 0.0, "", 3},  // 135
    {"Spec 40", 0.0, 1.0, false, 0.0, "", 3},  // 136
    {"Spec 41", 0.0, 1.0, false, 0.0, "", 3},  // 137
    {"Spec 42", 0.0, 1.0, false, 0.0, "", 3},  // 138
    {"Spec 43", 0.0, 1.0, false, 0.0, "", 3},  // 139
    {"Spec 44", 0.0, 1.0, false, 0.0, "", 3},  // 140
    {"Spec 45", 0.0, 1.0, false, 0.0, "", 3},  // 141
    {"Spec 46", 0.0, 1.0, false, 0.0, "", 3},  // 142
    {"Spec 47", 0.0, 1.0, false, 0.0, "", 3},  // 143
    {"Spec 48", 0.0, 1.0, false, 0.0, "", 3},  // 144
    {"Spec 49", 0.0, 1.0, false, 0.0, "", 3},  // 145
    {"Spec 50", 0.0, 1.0, false, 0.0, "", 3},  // 146
    {"Spec 51", 0.0, 1.0, false, 0.0, "", 3},  // 147
    {"Spec 52", 0.0, 1.0, false, 0.0, "", 3},  // 148
    {"Spec 53", 0.0, 1.0, false, 0.0, "", 3},  // 149
    {"Spec 54", 0.0, 1.0, false, 0.0, "", 3},  // 150
    {"Spec 55", 0.0, 1.0, false, 0.0, "", 3},  // 151
    {"Spec 56", 0.0, 1.0, false, 0.0, "", 3},  // 152
    {"Spec 57", 0.0, 1.0, false, 0.0, "", 3},  // 153
    {"Spec 58", 0.0, 1.0, false, 0.0, "", 3},  // 154
    {"Spec 59", 0.0, 1.0, false, 0.0, "", 3},  // 155
    {"Spec 60", 0.0, 1.0, false, 0.0, "", 3},  // 156
    {"Spec 61", 0.0, 1.0, false, 0.0, "", 3},  // 157
    {"Spec 62", 0.0, 1.0, false, 0.0, "", 3},  // 158
    {"Spec 63", 0.0, 1.0, false, 0.0, "", 3},  // 159
    {"Spec 64", 0.0, 1.0, false, 0.0, "", 3},  // 160
    {"Spec 65", 0.0, 1.0, false, 0.0, "", 3},  // 161
    {"Spec 66", 0.0, 1.0, false, 0.0, "", 3},  // 162
    {"Spec 67", 0.0, 1.0, false, 0.0, "", 3},  // 163
    {"Spec 68", 0.0, 1.0, false, 0.0, "", 3},  // 164
    {"Spec 69", 0.0, 1.0, false, 0.0, "", 3},  // 165
    {"Spec 70", 0.0, 1.0, false, 0.0, "", 3},  // 166
    {"Spec 71", 0.0, 1.0, false, 0.0, "", 3},  // 167
    {"Spec 72", 0.0, 1.0, false, 0.0, "", 3},  // 168
    {"Spec 73", 0.0, 1.0, false, 0.0, "", 3},  // 169
    {"Spec 74", 0.0, 1.0, false, 0.0, "", 3},  // 170
    {"Spec 75", 0.0, 1.0, false, 0.0, "", 3},  // 171
    {"Spec 76", 0.0, 1.0, false, 0.0, "", 3},  // 172
    {"Spec 77", 0.0, 1.0, false, 0.0, "", 3},  // 173
    {"Spec 78", 0.0, 1.0, false, 0.0, "", 3},  // 174
    {"Spec 79", 0.0, 1.0, false, 0.0, "", 3},  // 175
    {"Spec 80", 0.0, 1.0, false, 0.0, "", 3},  // 176
    {"Spec 81", 0.0, 1.0, false, 0.0, "", 3},  // 177
    {"Spec 82", 0.0, 1.0, false, 0.0, "", 3},  // 178
    {"Spec 83", 0.0, 1.0, false, 0.0, "", 3},  // 179
    {"Spec 84", 0.0, 1.0, false, 0.0, "", 3},  // 180
    {"Spec 85", 0.0, 1.0, false, 0.0, "", 3},  // 181
    {"Spec 86", 0.0, 1.0, false, 0.0, "", 3},  // 182
    {"Spec 87", 0.0, 1.0, false, 0.0, "", 3},  // 183
    {"Spec 88", 0.0, 1.0, false, 0.0, "", 3},  // 184
    {"Spec 89", 0.0, 1.0, false, 0.0, "", 3},  // 185
    {"Spec 90", 0.0, 1.0, false, 0.0, "", 3},  // 186
    {"Spec 91", 0.0, 1.0, false, 0.0, "", 3},  // 187
    {"Spec 92", 0.0, 1.0, false, 0.0, "", 3},  // 188
    {"Spec 93", 0.0, 1.0, false, 0.0, "", 3},  // 189
    {"Spec 94", 0.0, 1.0, false, 0.0, "", 3},  // 190
    {"Spec 95", 0.0, 1.0, false, 0.0, "", 3},  // 191
    {"Spec 96", 0.0, 1.0, false, 0.0, "", 3},  // 192
    {"Spec 97", 0.0, 1.0, false, 0.0, "", 3},  // 193
    {"Spec 98", 0.0, 1.0, false, 0.0, "", 3},  // 194
    {"Spec 99", 0.0, 1.0, false, 0.0, "", 3},  // 195
    {"Spec 100", 0.0, 1.0, false, 0.0, "", 3},  // 196
    {"Spec 101", 0.0, 1.0, false, 0.0, "", 3},  // 197
    {"Spec 102", 0.0, 1.0, false, 0.0, "", 3},  // 198
    {"Spec 103", 0.0, 1.0, false, 0.0, "", 3},  // 199
    {"Spec 104", 0.0, 1.0, false, 0.0, "", 3},  // 200
    {"Spec 105", 0.0, 1.0, false, 0.0, "", 3},  // 201
    {"Spec 106", 0.0, 1.0, false, 0.0, "", 3},  // 202
    {"Spec 107", 0.0, 1.0, false, 0.0, "", 3},  // 203
    {"Spec 108", 0.0, 1.0, false, 0.0, "", 3},  // 204
    {"Spec 109", 0.0, 1.0, false, 0.0, "", 3},  // 205
    {"Spec 110", 0.0, 1.0, false, 0.0, "", 3},  // 206
    {"Spec 111", 0.0, 1.0, false, 0.0, "", 3},  // 207
    {"Spec 112", 0.0, 1.0, false, 0.0, "", 3},  // 208
    {"Spec 113", 0.0, 1.0, false, 0.0, "", 3},  // 209
    {"Spec 114", 0.0, 1.0, false, 0.0, "", 3},  // 210
    {"Spec 115", 0.0, 1.0, false, 0.0, "", 3},  // 211
    {"Spec 116", 0.0, 1.0, false, 0.0, "", 3},  // 212
    {"Spec 117", 0.0, 1.0, false, 0.0, "", 3},  // 213
    {"Spec 118", 0.0, 1.0, false, 0.0, "", 3},  // 214
    {"Spec 119", 0.0, 1.0, false, 0.0, "", 3},  // 215
    {"Spec 120", 0.0, 1.0, false, 0.0, "", 3},  // 216
    {"Spec 121", 0.0, 1.0, false, 0.0, "", 3},  // 217
    {"Spec 122", 0.0, 1.0, false, 0.0, "", 3},  // 218
    {"Spec 123", 0.0, 1.0, false, 0.0, "", 3},  // 219
    {"Spec 124", 0.0, 1.0, false, 0.0, "", 3},  // 220
    {"Spec 125", 0.0, 1.0, false, 0.0, "", 3},  // 221
    {"Spec 126", 0.0, 1.0, false, 0.0, "", 3},  // 222
    {"Spec 127", 0.0, 1.0, false, 0.0, "", 3},  // 223
    {"Spec 128", 0.0, 1.0, false, 0.0, "", 3},  // 224
    {"Learn Target", 0.0, 255.0, false, 0.0, "", 0},  // 225
    {"Learned CC", 0.0, 127.0, false, 0.0, "", 0},  // 226
};

const char* const kRevParamKeys[kRevKeyCount] = {
    "size",  // 0
    "rt60_s",  // 1
    "predelay_ms",  // 2
    "diffusion_pct",  // 3
    "damping_hz",  // 4
    "hpf_hz",  // 5
    "lpf_hz",  // 6
    "width_pct",  // 7
    "early_pct",  // 8
    "mod_depth",  // 9
    "wet_pct",  // 10
    "dry_pct",  // 11
    "bypass",  // 12
    "tail_db",  // 13
    "space_pct",  // 14
    "room_model",  // 15
    "decay_rate_pct",  // 16
    "style",  // 17
    "thickness_pct",  // 18
    "distance_pct",  // 19
    "brightness_pct",  // 20
    "character_pct",  // 21
    "mix_pct",  // 22
    "predelay_sync",  // 23
    "predelay_offset_pct",  // 24
    "ducking_pct",  // 25
    "auto_gate_on",  // 26
    "auto_gate_hold_ms",  // 27
    "auto_gate_sync",  // 28
    "freeze",  // 29
    "lock_mix",  // 30
    "bpm",  // 31
    "deq1_on",  // 32
    "deq1_type",  // 33
    "deq1_freq",  // 34
    "deq1_gain",  // 35
    "deq1_q",  // 36
    "deq2_on",  // 37
    "deq2_type",  // 38
    "deq2_freq",  // 39
    "deq2_gain",  // 40
    "deq2_q",  // 41
    "deq3_on",  // 42
    "deq3_type",  // 43
    "deq3_freq",  // 44
    "deq3_gain",  // 45
    "deq3_q",  // 46
    "deq4_on",  // 47
    "deq4_type",  // 48
    "deq4_freq",  // 49
    "deq4_gain",  // 50
    "deq4_q",  // 51
    "deq5_on",  // 52
    "deq5_type",  // 53
    "deq5_freq",  // 54
    "deq5_gain",  // 55
    "deq5_q",  // 56
    "deq6_on",  // 57
    "deq6_type",  // 58
    "deq6_freq",  // 59
    "deq6_gain",  // 60
    "deq6_q",  // 61
    "post1_on",  // 62
    "post1_type",  // 63
    "post1_freq",  // 64
    "post1_gain",  // 65
    "post1_q",  // 66
    "post2_on",  // 67
    "post2_type",  // 68
    "post2_freq",  // 69
    "post2_gain",  // 70
    "post2_q",  // 71
    "post3_on",  // 72
    "post3_type",  // 73
    "post3_freq",  // 74
    "post3_gain",  // 75
    "post3_q",  // 76
    "post4_on",  // 77
    "post4_type",  // 78
    "post4_freq",  // 79
    "post4_gain",  // 80
    "post4_q",  // 81
    "post5_on",  // 82
    "post5_type",  // 83
    "post5_freq",  // 84
    "post5_gain",  // 85
    "post5_q",  // 86
    "post6_on",  // 87
    "post6_type",  // 88
    "post6_freq",  // 89
    "post6_gain",  // 90
    "post6_q",  // 91
    "view_mode",  // 92
    "range_30db",  // 93
    "midi_learn",  // 94
    "input_level_db",  // 95
    "output_level_db",  // 96
    "spec_1",  // 97
    "spec_2",  // 98
    "spec_3",  // 99
    "spec_4",  // 100
    "spec_5",  // 101
    "spec_6",  // 102
    "spec_7",  // 103
    "spec_8",  // 104
    "spec_9",  // 105
    "spec_10",  // 106
    "spec_11",  // 107
    "spec_12",  // 108
    "spec_13",  // 109
    "spec_14",  // 110
    "spec_15",  // 111
    "spec_16",  // 112
    "spec_17",  // 113
    "spec_18",  // 114
    "spec_19",  // 115
    "spec_20",  // 116
    "spec_21",  // 117
    "spec_22",  // 118
    "spec_23",  // 119
    "spec_24",  // 120
    "spec_25",  // 121
    "spec_26",  // 122
    "spec_27",  // 123
    "spec_28",  // 124
    "spec_29",  // 125
    "spec_30",  // 126
    "spec_31",  // 127
    "spec_32",  // 128
    "spec_33",  // 129
    "spec_34",  // 130
    "spec_35",  // 131
    "spec_36",  // 132
    "spec_37",  // 133
    "spec_38",  // 134
    "spec_39",  // 135
    "spec_40",  // 136
    "spec_41",  // 137
    "spec_42",  // 138
    "spec_43",  // 139
    "spec_44",  // 140
    "spec_45",  // 141
    "spec_46",  // 142
    "spec_47",  // 143
    "spec_48",  // 144
    "spec_49",  // 145
    "spec_50",  // 146
    "spec_51",  // 147
    "spec_52",  // 148
    "spec_53",  // 149
    "spec_54",  // 150
    "spec_55",  // 151
    "spec_56",  // 152
    "spec_57",  // 153
    "spec_58",  // 154
    "spec_59",  // 155
    "spec_60",  // 156
    "spec_61",  // 157
    "spec_62",  // 158
    "spec_63",  // 159
    "spec_64",  // 160
    "spec_65",  // 161
    "spec_66",  // 162
    "spec_67",  // 163
    "spec_68",  // 164
    "spec_69",  // 165
    "spec_70",  // 166
    "spec_71",  // 167
    "spec_72",  // 168
    "spec_73",  // 169
    "spec_74",  // 170
    "spec_75",  // 171
    "spec_76",  // 172
    "spec_77",  // 173
    "spec_78",  // 174
    "spec_79",  // 175
    "spec_80",  // 176
    "spec_81",  // 177
    "spec_82",  // 178
    "spec_83",  // 179
    "spec_84",  // 180
    "spec_85",  // 181
    "spec_86",  // 182
    "spec_87",  // 183
    "spec_88",  // 184
    "spec_89",  // 185
    "spec_90",  // 186
    "spec_91",  // 187
    "spec_92",  // 188
    "spec_93",  // 189
    "spec_94",  // 190
    "spec_95",  // 191
    "spec_96",  // 192
    "spec_97",  // 193
    "spec_98",  // 194
    "spec_99",  // 195
    "spec_100",  // 196
    "spec_101",  // 197
    "spec_102",  // 198
    "spec_103",  // 199
    "spec_104",  // 200
    "spec_105",  // 201
    "spec_106",  // 202
    "spec_107",  // 203
    "spec_108",  // 204
    "spec_109",  // 205
    "spec_110",  // 206
    "spec_111",  // 207
    "spec_112",  // 208
    "spec_113",  // 209
    "spec_114",  // 210
    "spec_115",  // 211
    "spec_116",  // 212
    "spec_117",  // 213
    "spec_118",  // 214
    "spec_119",  // 215
    "spec_120",  // 216
    "spec_121",  // 217
    "spec_122",  // 218
    "spec_123",  // 219
    "spec_124",  // 220
    "spec_125",  // 221
    "spec_126",  // 222
    "spec_127",  // 223
    "spec_128",  // 224
};

const char* RevParamTitle(int id)
{
    if (id >= 0 && id < kRevKeyCount)
        return kRevParamKeys[id];
    // Hosts require a title; these two have no key.
    if (id == kRevLearnTarget)
        return "learn_target";
    if (id == kRevLearnedCc)
        return "learned_cc";
    return nullptr;
}

RevParamRole RevParamRoleOf(int id)
{
    if (id == kRevBypass)
        return RevParamRole::Bypass;
    if (id == kRevTail || id >= kRevInputLevel)
        return RevParamRole::ReadOnly;
    return RevParamRole::Continuous;
}

double RevPlainToNormalized(int id, double plain)
{
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    return RowToNormalized(kRevParams[id], plain);
}

double RevNormalizedToPlain(int id, double normalized)
{
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    return RowToPlain(kRevParams[id], normalized);
}

double RevDefaultNormalized(int id)
{
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    return RowToNormalized(kRevParams[id], kRevParams[id].defaultValue);
}

void RevDefaultNormalizedValues(double* values)
{
    for (int i = 0; i < kRevParamCount; ++i)
        values[i] = RevDefaultNormalized(i);
}

}  // namespace qelmar
