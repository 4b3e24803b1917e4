# Looks for byte strings in a core file and says where each one was in the
# process: the address and the line of /proc/<pid>/maps that held it.
# Run by gdb's own Python (gdb -batch -x), so the test needs nothing but gdb.
#   CORE=<core file> MAPS=<copy of maps> NEEDLES=<name=hex,...> gdb -batch -x memorydump-scan.py
# Prints "found <name> <address> <mapping>" per hit and "searched <n> bytes".
# The needles come in through the environment, never on a command line.

import os
import struct


def load_segments(data):
    if data[:4] != b'\x7fELF' or data[4] != 2:
        raise SystemExit('not a 64-bit ELF core file')
    phoff, = struct.unpack_from('<Q', data, 0x20)
    phentsize, phnum = struct.unpack_from('<HH', data, 0x36)
    segments = []
    for i in range(phnum):
        p_type, _, offset, vaddr, _, filesz = struct.unpack_from('<IIQQQQ', data, phoff + i * phentsize)
        if p_type == 1 and filesz:  # PT_LOAD with bytes in the file
            segments.append((offset, offset + filesz, vaddr))
    return segments


def main():
    with open(os.environ['CORE'], 'rb') as f:
        data = f.read()
    segments = load_segments(data)
    regions = []
    with open(os.environ['MAPS']) as f:
        for line in f:
            span = line.split(None, 1)[0]
            low, high = (int(x, 16) for x in span.split('-'))
            regions.append((low, high, ' '.join(line.split())))

    def where(offset):
        for begin, end, vaddr in segments:
            if begin <= offset < end:
                address = vaddr + offset - begin
                for low, high, line in regions:
                    if low <= address < high:
                        return '0x%x %s' % (address, line)
                return '0x%x (in no mapping)' % address
        return 'offset %d (notes: registers or auxiliary data)' % offset

    for item in os.environ['NEEDLES'].split(','):
        name, hexbytes = item.split('=', 1)
        needle = bytes.fromhex(hexbytes)
        at = data.find(needle)
        while at >= 0:
            print('found %s %s' % (name, where(at)))
            at = data.find(needle, at + 1)
    print('searched %d bytes in %d segments' % (len(data), len(segments)))


main()
