#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/): a few well-formed
inputs per target, made by the layouts of docs/protocol.md, so that the fuzzer starts from inputs
that reach deep into each parser. Run it again after a change of the wire: python3 make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field(text, width):
    data = text.encode("utf-8")[:width]
    return data + b"\0" * (width - len(data))


def datagram(kind, ident, payload):
    return struct.pack("<IHHII", 0x44414C56, 1, kind, ident, len(payload)) + payload


def frame(kind, payload):
    return struct.pack("<IHHI", 0x53414C56, 1, kind, len(payload)) + payload


def dec_record(ip, mac, kind=0x4A4B0001, name="IPCamera"):
    r = struct.pack("<III", 0x0101, 24010, 0) + field(name, 24) + field(mac, 24) + field(ip, 16)
    r += field("255.0.0.0", 16) + field("127.0.0.1", 16) + field("V1.0.0", 24) + b"\0" * 4
    r += field("127.0.0.53", 16) + field("", 16) + struct.pack("<HHBBH", 1, 80, 0, 1, 0)
    r += field("IPC", 24) + struct.pack("<II", kind, 0x0101)
    assert len(r) == 208
    return r


def kor_record(ip, mac):
    r = field(ip, 16) + struct.pack("<IH", 24010, 8080) + b"\0" * 6 + field("255.0.0.0", 16)
    r += field("127.0.0.1", 16) + field(mac, 24) + b"\0" * 16 + field("AHD", 24) + b"\0" * 40
    assert len(r) == 164
    return r


def setip_record(mac, old_ip, new_ip, port=24010):
    head = dec_record(old_ip, mac)[:132] + b"\0" * 4
    new = struct.pack("<III", 0x0101, port, 0) + field("", 24) + field(mac, 24) + field(new_ip, 16)
    new += field("255.255.0.0", 16) + field("127.9.0.254", 16) + field("V1.0.0", 24) + b"\0" * 4
    tail = field("127.0.0.53", 16) + field("", 16) + struct.pack("<HH", 1, 80)
    tail += field("127.0.0.53", 16) + field("", 16) + struct.pack("<HHB", 1, 81, 0) + b"\0" * 3
    r = head + new + tail
    assert len(r) == 348
    return r


def broadcast_record(ip, mac):
    return dec_record(ip, mac)[:172]


def challenge(auth=1, kdf=2, passes=2, memory=19, result=0):
    return frame(0x0102, struct.pack("<HBB", result, auth, kdf) + bytes(range(16)) + bytes(range(32, 64))
                 + struct.pack("<HH", passes, memory))


def login_result(result=0, session=1, info=b""):
    return frame(0x0104, struct.pack("<HHII", result, 0, session, 0) + b"\x11" * 32 + info)


def image_header(family=1, length=3000, version="V1.2.3"):
    h = b"VLAFWIMG" + struct.pack("<HHHHI", 1, 128, family, 0, 0) + field(version, 32)
    h += struct.pack("<Q", length) + bytes(range(32)) + b"\0" * 36
    assert len(h) == 128
    return h


def kn_request(op, command=0, channel=0, size=0, data=b"", ident=1):
    return frame(0x0140, struct.pack("<IHHIiI", ident, op, 0, command, channel, size) + data)


def kn_reply_payload(result=1, count=0, data=b"", ident=1, error=0):
    return struct.pack("<IiII", ident, result, error, count) + data


def utf16(text):
    return text.encode("utf-16-le")


SEEDS = {
    "fuzz_datagram": {
        "dec_probe": datagram(0x0001, 0x1234, struct.pack("<HH", 0, 0)),
        "kor_probe": datagram(0x0003, 0x1234, struct.pack("<HH", 2, 0)),
        "dec_reply": datagram(0x0002, 0x1234, dec_record("127.9.0.1", "00:09:00:00:00:01")),
        "dec_reply_zero": datagram(0x0002, 0x1234, dec_record("0.0.0.0", "00:09:00:00:00:02")),
        "kor_reply": datagram(0x0004, 0x1234, kor_record("127.9.0.4", "00:09:00:00:00:04")),
        "set_ip": datagram(0x0010, 7, setip_record("00:09:00:00:00:01", "127.9.0.1", "127.9.0.77")),
        "restore": datagram(0x0011, 8, broadcast_record("127.9.0.1", "00:09:00:00:00:01")),
        "ack": datagram(0x0013, 8, struct.pack("<HH", 0x0011, 0) + field("00:09:00:00:00:01", 24)
                        + field("127.9.0.1", 16)),
    },
    "fuzz_frame": {
        "hello": frame(0x0101, struct.pack("<HH", 1, 0) + bytes(16) + b"admin"),
        "challenge": challenge(),
        "login_result": login_result(info=b"\x22" * 176),
        "progress": frame(0x0123, struct.pack("<BBH", 1, 42, 0)),
        "result": frame(0x0124, struct.pack("<HH", 0, 0) + field("V1.2.3", 32)),
        "kn_request": kn_request(8, 7, 0, 256),
        "kn_reply": frame(0x0141, kn_reply_payload(count=2, data=b"\x33" * 64)),
        "heartbeat": frame(0x0110, struct.pack("<I", 9)),
    },
    "fuzz_image_header": {
        "decoder": image_header(),
        "camera": image_header(3, 1 << 20, "K2.0"),
    },
    "fuzz_scope": {
        "loopback": b"loopback",
        "lan": b"lan",
        "list": b"list:127.0.0.1,127.9.0.2,10.0.0.255",
        "base": b"24000",
        "address": b"192.168.1.254",
    },
    "fuzz_session_login": {
        "decoder": b"\x00" + challenge() + login_result(),
        "recorder_locked": b"\x01" + challenge() + login_result(2, 0),
        "camera_upgrade_open": b"\x02" + challenge(auth=0, kdf=0, passes=0, memory=0),
        "weak_kdf": b"\x03" + challenge(passes=1, memory=8) + login_result(),
        "busy": b"\x00" + challenge(result=9, auth=0),
    },
    "fuzz_session_upgrade": {
        "accepted": frame(0x0121, struct.pack("<HH", 0, 0)) + frame(0x0123, struct.pack("<BBH", 1, 10, 0))
        + frame(0x0111, struct.pack("<I", 1)) + frame(0x0123, struct.pack("<BBH", 2, 99, 0))
        + frame(0x0124, struct.pack("<HH", 0, 0) + field("V1.2.3", 32)),
        "refused": frame(0x0121, struct.pack("<HH", 13, 0)),
        "hash_mismatch": frame(0x0121, struct.pack("<HH", 0, 0))
        + frame(0x0124, struct.pack("<HH", 14, 0) + field("V1.0.0", 32)),
    },
    "fuzz_kornet_reply": {
        "list": kn_reply_payload(count=4, data=b"\x44" * 128),
        "lying_list": kn_reply_payload(count=1000, data=b"\x44" * 64),
        "config": kn_reply_payload(data=b"\x55" * 300),
        "control": kn_reply_payload(data=b"\x66" * 12),
    },
    "fuzz_scenario": {
        "lab": b"\x00# a small lab\nset reply_delay_max=200 reboot_ms=500\n"
        b"decoder ip=127.10.0.1 mac=00:11:22:33:44:01 name=IPkamepa kind=camera wireless=1 version=V2.1\n"
        b"recorder ip=127.10.0.3 kind=nvr name=\"\xe6\x9d\xb1\xe4\xba\xac NVR\" password=secret channels=16\n"
        b"camera ip=127.10.0.4 type=AHD password=cam drop_at=40 fault=no-ack,zero-address\n"
        b"decoder count=100 ip=127.11.0.1 mac=00:AA:00:00:00:01 loss=0.3\n",
        "lan": b"\x01decoder ip=192.168.77.10 netmask=255.255.255.0 gateway=192.168.77.1\n",
    },
    "fuzz_sim_udp": {
        "dec_probe": b"\x01" + datagram(0x0001, 5, struct.pack("<HH", 0, 0)),
        "kor_probe": b"\x00" + datagram(0x0003, 5, struct.pack("<HH", 0, 0)),
        "set_ip": b"\x03" + datagram(0x0010, 7, setip_record("00:09:00:00:00:01", "127.9.0.1", "127.9.0.77")),
        "restore": b"\x03" + datagram(0x0011, 8, broadcast_record("127.9.0.1", "00:09:00:00:00:01")),
        "factory": b"\x05" + datagram(0x0012, 9, broadcast_record("127.9.0.1", "00:09:00:00:00:01")),
    },
    "fuzz_sim_tcp": {
        "heartbeat_logout": b"\x00" + frame(0x0110, struct.pack("<I", 1)) + frame(0x0112, b""),
        "upgrade": b"\x00" + frame(0x0120, image_header(1, 16)) + frame(0x0122, b"\x77" * 16),
        "recorder_upgrade": b"\x01" + frame(0x0120, image_header(2, 8)) + frame(0x0122, b"\x78" * 8),
        "kornet": b"\x02" + kn_request(2, 5, 1, 0, b"\x12" * 40) + kn_request(1, 5, 1, 40, ident=2)
        + kn_request(9, 7, 0, 0, b"\x34" * 64, ident=3) + kn_request(8, 7, 0, 256, ident=4)
        + kn_request(15, 103, 0, 0, b"\0" * 12, ident=5) + kn_request(19, ident=6),
        "reboot": b"\x03" + frame(0x0130, b""),
    },
    "fuzz_translation_catalogue": {
        "po": b'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
        b'msgid "SearchListHeader"\nmsgstr "No.,40;IP Address,110;Port,50;,0;Type,110"\n'
        b'msgid "WindowTitle"\r\nmsgstr "VLAssistant {0}"\r\nmsgid "Two"\nmsgstr "line\\r\\nbreak"\n',
        "zh": 'msgid "Upgrade"\nmsgstr "升级"\n'.encode("utf-8"),
    },
    "fuzz_decode_utf8": {
        "mixed": "Магазин 東京 NVR Entrée \U0001F600".encode("utf-8"),
        "cut": b"\xe6\x9d",
        "five": b"\xf8\x88\x80\x80\x80x",
    },
    "fuzz_lang_ini": {
        "en": b"en\n",
        "zh": b"zh-cn\r\nsecond line\n",
    },
    "fuzz_list_header": {
        "header": utf16("No.,40;IP Address,110;Port,50;,0;Type,110;Link,60"),
        "cells": utf16("\x01".join(["", "999.1.1.1", "!", "10", "1.2.3.4", "abc", "01-01-2020", "Câmera IP", "2.5"])),
    },
    "fuzz_desktop_exec": {
        "firefox": b"[Desktop Entry]\nName=Firefox\nExec=firefox %u\n",
        "quoted": b"[Desktop Entry]\nExec=\"/opt/My Browser/run\" --new \"%U\" --x=100%%\n[Other]\nExec=no\n",
    },
    "fuzz_cli_output": {
        "cells": utf16("\x01".join(["title", "127.0.0.1", "=1+1", "a,b", "say \"hi\"", "line\nbreak",
                                    "tab\there", "nel\x85", "東京", "@cmd", "x"])),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
