#!/usr/bin/env python3
# Writes a capture of about SIZE bytes for measuring the readers on large files: a steady 14.7,
# one byte a record as a byte-at-a-time adapter gives, a checkpoint every second.
#   bench/big_capture.py OUT SIZE      (docs/performance.md: reader memory on a 1 GB capture)
import struct, zlib, sys
dev=b"/dev/ttyUSB0"; ver=b"1.1.0"
H=33+2+len(dev)+2+len(ver)+4
h=bytes([0x89])+b"UEGO\r\n\x1a"+struct.pack("<HIqiIBcB",1,H,1798020000000000,3600,9600,8,b"N",1)+struct.pack("<H",len(dev))+dev+struct.pack("<H",len(ver))+ver
h+=struct.pack("<I",zlib.crc32(h))
frame=[0x22,0x93,0xDC,(0xFF-(0x22+0x93+0xDC))%256]
recs=bytearray()
for i in range(960):
    d=1041
    recs+=bytes([0x80|(d>>8),d&0xFF,frame[i%4]])
cp=bytes([0x03,0x80|(640&0x7F),640>>7])
crc=zlib.crc32(bytes(recs)+cp)
block=bytes(recs)+cp+struct.pack("<I",crc)
target=int(sys.argv[2])
with open(sys.argv[1],"wb") as f:
    f.write(h)
    n=(target-len(h))//len(block)
    chunk=block*1000
    for _ in range(n//1000): f.write(chunk)
    f.write(block*(n%1000))
