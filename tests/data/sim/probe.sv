// One design for Icarus Verilog and Verilator. Every `CHECK` line the testbench prints is
// what the simulator itself holds for a signal at that time; the trace must hold the same.
// Line format: CHECK <time><unit> <hierarchical name> <value>...
//   b<digits>  a vector or scalar, most significant bit first, x/z as the simulator shows them
//   h<hex>     a real, as the 64 bits of its IEEE double
//   n<name>    the name of an enumeration value
`timescale 1ns/1ps
module leaf #(parameter W = 4) (input wire clk, input wire [W-1:0] d, output reg [W-1:0] q);
  always @(posedge clk) q <= ~d;
endmodule

module tb;
  typedef enum logic [1:0] {IDLE, RUN, DONE} state_t;
  state_t st;
  reg clk = 0;
  reg [7:0] mem [0:8];
  reg [95:0] cnt96;         // bits above 63 are set from the start and carried into
  reg [7:0] drv;
  reg oe_a, oe_b;
  wire [7:0] bus;           // two tri-state drivers: z when neither drives, x where they clash
  assign bus = oe_a ? drv : 8'bz;
  assign bus = oe_b ? 8'h5a : 8'bz;
  reg sx;
  reg [1:0] \cfg.mode ;
  real rv;
  wire [3:0] q;
  string top;
  string dumpfile;

  genvar g;
  generate for (g = 0; g < 2; g = g + 1) begin : gen_reg
    reg [3:0] r;
    always @(posedge clk) r <= cnt96[3:0] + g;
  end endgenerate
  leaf #(.W(4)) u_leaf (.clk(clk), .d(cnt96[3:0]), .q(q));

  always #5 clk = ~clk;
  always @(posedge clk) cnt96 <= cnt96 + 96'd1;

  function automatic string state_name(input state_t s);
    case (s)
      IDLE: return "IDLE";
      RUN: return "RUN";
      DONE: return "DONE";
      default: return "?";
    endcase
  endfunction

  // The printing loop variable is automatic so that it is not itself dumped.
  task automatic check_all;
    $display("CHECK %0t %s.clk b%b", $realtime, top, clk);
    for (int k = 0; k < 9; k++) $display("CHECK %0t %s.mem[%0d] b%b", $realtime, top, k, mem[k]);
    $display("CHECK %0t %s.cnt96 b%b", $realtime, top, cnt96);
    $display("CHECK %0t %s.bus b%b", $realtime, top, bus);
    $display("CHECK %0t %s.sx b%b", $realtime, top, sx);
    $display("CHECK %0t %s.\\cfg.mode b%b", $realtime, top, \cfg.mode );
    $display("CHECK %0t %s.rv h%h", $realtime, top, $realtobits(rv));
    $display("CHECK %0t %s.st b%b n%s", $realtime, top, st, state_name(st));
    $display("CHECK %0t %s.gen_reg[0].r b%b", $realtime, top, gen_reg[0].r);
    $display("CHECK %0t %s.gen_reg[1].r b%b", $realtime, top, gen_reg[1].r);
    $display("CHECK %0t %s.u_leaf.q b%b", $realtime, top, u_leaf.q);
  endtask

  initial begin
    $sformat(top, "%m");    // "tb" in Icarus, "TOP.tb" in Verilator: the trace's own top
    $timeformat(-12, 0, "ps", 0);
    for (int k = 0; k < 8; k++) mem[k] = 8'h10 + 8'(k);   // mem[8] stays unset (x)
    cnt96 = 96'hA5A5_0F0F_FFFF_FFFF_FFFF_FFFD;
    sx = 1'bx; oe_a = 0; oe_b = 0; drv = 8'h3c; \cfg.mode = 2'b10; rv = 1.5; st = IDLE;
    if (!$value$plusargs("dump=%s", dumpfile)) dumpfile = "probe.vcd";
    $dumpfile(dumpfile);
    $dumpvars(0, tb);
`ifndef VERILATOR
    // Icarus dumps array words only when named one by one.
    $dumpvars(0, mem[0], mem[1], mem[2], mem[3], mem[4], mem[5], mem[6], mem[7], mem[8]);
`endif
    #0.5 check_all;
    #2 oe_a = 1;
    #1 check_all;
    #2.25 drv = 8'b1010xz01; st = RUN;
    #0.25 check_all;
    #3 oe_b = 1; mem[3] = 8'hff; sx = 1; rv = -0.125;
    #1 check_all;
    #5 oe_a = 0; \cfg.mode = 2'b01; mem[8] = 8'h42;
    #1 check_all;
    #5 oe_b = 0; drv = 8'bx; sx = 1'bz; st = DONE; rv = 0.1 + 0.2;
    #1 check_all;
    #20 check_all;
    $finish;
  end
endmodule
