; A small PIC18 firmware for the in-circuit cases, assembled for each part with gpasm -p: program
; memory at 0, 100h and near the end of the smallest part, a configuration setting, the ID locations
; and data EEPROM, placed where the toolchain places them in its HEX file.
        config WDTEN = OFF
        org 0
        goto start
        org 0x100
start:  movlw 0x55
        bra start
        org 0x3FF0
        db 0x01, 0x02, 0x03, 0x04
        org 0x200000
        db 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0
        org 0xF00000
        de "EEPROM", 0x42
        end
